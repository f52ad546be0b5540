// The workspace's layout: the mobile layout (browser only), its menu and drawers, and the two side panels
// with their stored sizes, the window width they must fit and the drag that resizes them.
import { useEffect, useMemo } from 'react';
import type { Platform } from '../platform/platform';
import { useMobileLayout } from '../platform/useMobileLayout';
import { usePanelFit, usePanelLayoutSave, usePanelLayoutState, useWindowWidth } from '../preferences/usePanelLayout';
import { effectivePanelLayout, useMobileMenuState } from './useMobileMenus';

export function useWorkspaceLayout(platform: Platform) {
  // The desktop window never has the mobile layout.
  const mobileLayout = useMobileLayout(platform === 'browser');
  const mobile = useMobileMenuState(mobileLayout);
  const panels = usePanelLayoutState(mobileLayout);
  usePanelLayoutSave(panels.panelLayout, mobileLayout);
  useWindowWidth(panels.setWindowWidth);
  usePanelFit(panels.panelLayout, panels.setPanelLayout, panels.windowWidth, mobileLayout);
  const layout = useMemo(
    () => effectivePanelLayout(panels.panelLayout, mobileLayout, mobile.drawer, panels.windowWidth),
    [panels.panelLayout, mobileLayout, mobile.drawer, panels.windowWidth],
  );

  // A panel drag ends when its panel goes away.
  const { resizingSide, endPanelResize } = panels;
  const leftShown = layout.leftOpen;
  const rightShown = layout.rightOpen;
  useEffect(() => {
    if ((resizingSide === 'left' && !leftShown) || (resizingSide === 'right' && !rightShown)) endPanelResize();
  }, [resizingSide, leftShown, rightShown, endPanelResize]);

  return useMemo(() => ({ mobileLayout, mobile, panels, layout }), [mobileLayout, mobile, panels, layout]);
}

export type WorkspaceLayout = ReturnType<typeof useWorkspaceLayout>;
