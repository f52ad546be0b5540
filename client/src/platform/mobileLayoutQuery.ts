// When the browser's mobile layout applies; kept apart from the hook so start-up can ask without React.
export const mobileLayoutQuery = '(pointer: coarse) and (max-width: 1024px)';

export function matchesMobileLayout(): boolean {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return false;
  return window.matchMedia(mobileLayoutQuery).matches;
}
