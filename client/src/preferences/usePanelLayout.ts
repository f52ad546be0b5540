// The side panels: the layout in memory, its persistence, fitting to the window and edge drags.
import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import {
  clampPanelWidth,
  fitPanelLayout,
  loadPanelLayout,
  savePanelLayout,
  togglePanel,
  type PanelLayout,
  type PanelSide,
} from './panelLayout';

export function currentWindowWidth(): number {
  return typeof window === 'undefined' ? Number.POSITIVE_INFINITY : window.innerWidth;
}

interface PanelDrag {
  readonly side: PanelSide;
  readonly startX: number;
  readonly startWidth: number;
}

/** State of the layout; the effects that keep it stored and fitted are separate hooks below. */
export function usePanelLayoutState(mobileAtStart: boolean) {
  const [windowWidth, setWindowWidth] = useState(currentWindowWidth);
  const [panelLayout, setPanelLayout] = useState<PanelLayout>(() => {
    const stored = loadPanelLayout();
    return mobileAtStart ? stored : fitPanelLayout(stored, currentWindowWidth());
  });
  const [resizingSide, setResizingSide] = useState<PanelSide | null>(null);
  const panelDrag = useRef<PanelDrag | null>(null);

  const toggleSide = useCallback(
    (side: PanelSide) => setPanelLayout((layout) => togglePanel(layout, side, windowWidth)),
    [windowWidth],
  );

  const startPanelResize = useCallback(
    (side: PanelSide, event: ReactPointerEvent<HTMLElement>, currentWidth: number) => {
      try {
        event.currentTarget.setPointerCapture(event.pointerId);
      } catch {
        // a synthetic or already released pointer cannot be captured
      }
      panelDrag.current = { side, startX: event.clientX, startWidth: currentWidth };
      setResizingSide(side);
    },
    [],
  );

  const movePanelResize = useCallback((event: ReactPointerEvent<HTMLElement>) => {
    const drag = panelDrag.current;
    if (drag === null) return;
    const travel = event.clientX - drag.startX;
    const width = clampPanelWidth(
      drag.side,
      drag.side === 'left' ? drag.startWidth + travel : drag.startWidth - travel,
    );
    setPanelLayout((layout) =>
      drag.side === 'left' ? { ...layout, leftWidth: width } : { ...layout, rightWidth: width },
    );
  }, []);

  const endPanelResize = useCallback(() => {
    panelDrag.current = null;
    setResizingSide(null);
  }, []);

  return useMemo(
    () => ({
      windowWidth,
      setWindowWidth,
      panelLayout,
      setPanelLayout,
      resizingSide,
      toggleSide,
      startPanelResize,
      movePanelResize,
      endPanelResize,
    }),
    [windowWidth, panelLayout, resizingSide, toggleSide, startPanelResize, movePanelResize, endPanelResize],
  );
}

/** Stores every change of the layout, except while the mobile layout is on. */
export function usePanelLayoutSave(panelLayout: PanelLayout, mobileLayout: boolean): void {
  useEffect(() => {
    if (!mobileLayout) savePanelLayout(panelLayout);
  }, [panelLayout, mobileLayout]);
}

/** Tracks the window's inner width. */
export function useWindowWidth(setWindowWidth: (width: number) => void): void {
  useEffect(() => {
    if (typeof window === 'undefined') return undefined;
    const onResize = () => setWindowWidth(window.innerWidth);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [setWindowWidth]);
}

/** Closes panels that no longer fit when the width or a panel width changes. */
export function usePanelFit(
  panelLayout: PanelLayout,
  setPanelLayout: (update: (layout: PanelLayout) => PanelLayout) => void,
  windowWidth: number,
  mobileLayout: boolean,
): void {
  const { leftWidth, rightWidth } = panelLayout;
  useEffect(() => {
    if (mobileLayout) return;
    // fitPanelLayout returns the same object when nothing changes, so React skips the render.
    setPanelLayout((layout) => fitPanelLayout(layout, windowWidth));
  }, [windowWidth, leftWidth, rightWidth, mobileLayout, setPanelLayout]);
}
