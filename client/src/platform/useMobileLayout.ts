// Whether the browser's mobile layout is on, and the visual viewport box it is laid out in.
import { useEffect, useState } from 'react';
import { matchesMobileLayout, mobileLayoutQuery } from './mobileLayoutQuery';

export { matchesMobileLayout, mobileLayoutQuery };

/**
 * Follows the media query while enabled. While on, it publishes the visual viewport's height
 * and top offset as --mobile-height and --mobile-top, at most once per frame, and leaves the
 * last values alone while the page is pinch-zoomed.
 */
export function useMobileLayout(enabled = true): boolean {
  const [matches, setMatches] = useState(() => enabled && matchesMobileLayout());

  useEffect(() => {
    if (!enabled || typeof window === 'undefined' || typeof window.matchMedia !== 'function') {
      setMatches(false);
      return undefined;
    }
    const query = window.matchMedia(mobileLayoutQuery);
    setMatches(query.matches);
    const onChange = (event: MediaQueryListEvent) => setMatches(event.matches);
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, [enabled]);

  const on = enabled && matches;
  useEffect(() => {
    if (!on || typeof window === 'undefined') return undefined;
    const style = document.documentElement.style;
    const viewport = window.visualViewport ?? null;
    let frame: number | null = null;
    const write = () => {
      frame = null;
      if (viewport && viewport.scale !== 1) return;
      style.setProperty('--mobile-height', `${viewport ? viewport.height : window.innerHeight}px`);
      style.setProperty('--mobile-top', `${viewport ? viewport.offsetTop : 0}px`);
    };
    const schedule = () => {
      if (frame === null) frame = requestAnimationFrame(write);
    };
    write();
    viewport?.addEventListener('resize', schedule);
    viewport?.addEventListener('scroll', schedule);
    window.addEventListener('resize', schedule);
    return () => {
      if (frame !== null) cancelAnimationFrame(frame);
      viewport?.removeEventListener('resize', schedule);
      viewport?.removeEventListener('scroll', schedule);
      window.removeEventListener('resize', schedule);
      style.removeProperty('--mobile-height');
      style.removeProperty('--mobile-top');
    };
  }, [on]);

  return on;
}
