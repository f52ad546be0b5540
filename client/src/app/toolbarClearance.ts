// The floating tool bar is centred on the window and may reach over an open side panel; that panel then ends its
// content above the tool bar, so that nothing in it lies under the bar.
import { useLayoutEffect, useState, type RefObject } from 'react';

export interface Clearance {
  readonly left: number;
  readonly right: number;
}

export const NO_CLEARANCE: Clearance = Object.freeze({ left: 0, right: 0 });

interface Edges {
  readonly left: number;
  readonly right: number;
  readonly top: number;
  readonly bottom: number;
}

/** Room to leave below each panel's content; the bar's own rectangle and the layout's, in window pixels. */
export function toolbarClearance(bar: Edges, layout: Edges, leftWidth: number, rightWidth: number, gap = 8): Clearance {
  if (bar.right <= bar.left || bar.bottom <= bar.top) return NO_CLEARANCE;
  const band = Math.max(0, Math.ceil(layout.bottom - bar.top + gap));
  const left = leftWidth > 0 && bar.left < layout.left + leftWidth ? band : 0;
  const right = rightWidth > 0 && bar.right > layout.right - rightWidth ? band : 0;
  return left === 0 && right === 0 ? NO_CLEARANCE : { left, right };
}

/** Follows the tool bar (a child of the layout's map stage) as it appears, resizes or moves with the window. */
export function useToolbarClearance(
  layoutRef: RefObject<HTMLElement | null>,
  enabled: boolean,
  leftWidth: number,
  rightWidth: number,
): Clearance {
  const [clearance, setClearance] = useState<Clearance>(NO_CLEARANCE);
  useLayoutEffect(() => {
    const layout = layoutRef.current;
    const stage = layout?.querySelector('.map-stage');
    if (!enabled || !layout || !stage || typeof ResizeObserver === 'undefined') {
      setClearance(NO_CLEARANCE);
      return undefined;
    }
    let bar: Element | null = null;
    const measure = () => {
      const next = bar
        ? toolbarClearance(bar.getBoundingClientRect(), layout.getBoundingClientRect(), leftWidth, rightWidth)
        : NO_CLEARANCE;
      setClearance((current) => (current.left === next.left && current.right === next.right ? current : next));
    };
    const sizes = new ResizeObserver(measure);
    sizes.observe(layout);
    // A newly observed element is reported once after the next layout, so a bar that appears is measured then,
    // without forcing a layout of the whole workspace in the middle of a commit.
    const findBar = () => {
      const found = stage.querySelector(':scope > .manual-toolbar');
      if (found === bar) return;
      if (bar) sizes.unobserve(bar);
      bar = found;
      if (bar) sizes.observe(bar);
      else measure();
    };
    // Only the stage's own children: the map's many marker changes happen deeper down.
    const children = new MutationObserver(findBar);
    children.observe(stage, { childList: true });
    findBar();
    return () => {
      children.disconnect();
      sizes.disconnect();
    };
  }, [layoutRef, enabled, leftWidth, rightWidth]);
  return clearance;
}
