// Every interface font size scales with the text-size preference through one style variable.
import { useLayoutEffect } from 'react';

export function useTextScale(percent: number): void {
  useLayoutEffect(() => {
    if (typeof document === 'undefined') return undefined;
    const style = document.documentElement.style;
    style.setProperty('--ui-text-request', String(percent / 100));
    style.setProperty('--ui-text-scale', 'var(--ui-text-request, 1)');
    return () => {
      style.removeProperty('--ui-text-request');
      style.removeProperty('--ui-text-scale');
    };
  }, [percent]);
}
