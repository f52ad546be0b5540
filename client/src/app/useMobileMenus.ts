// The mobile layout's header menu and its two drawers: what opens and closes them. The state comes first (the
// selection needs to know when a tool is toggled); the actions come later, in the shell, as they close the tool and
// the language menu.
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type RefObject,
} from 'react';
import { CLICK_SUPPRESSION_MS } from '../map/tools/touchGestures';
import type { PanelLayout } from '../preferences/panelLayout';
import type { MobileDrawer } from './WorkspaceMain';

const KEEP_MENU_OPEN =
  '.mobile-menu-toggle, .header-context, .header-actions, .room-menu, .modal-backdrop, .participant-menu';
const CLOSES_MENU = '.local-header, .manual-toolbar, .map-native-controls';

/** In the mobile layout the panels are drawers sized to the window. */
export function effectivePanelLayout(
  layout: PanelLayout,
  mobile: boolean,
  drawer: MobileDrawer,
  windowWidth: number,
): PanelLayout {
  if (!mobile) return layout;
  return {
    leftOpen: drawer === 'left',
    rightOpen: drawer === 'right',
    leftWidth: Math.min(340, windowWidth - 56),
    rightWidth: Math.min(360, windowWidth - 56),
  };
}

export function useMobileMenuState(mobileLayout: boolean) {
  const [drawer, setDrawer] = useState<MobileDrawer>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const mobileRef = useRef(mobileLayout);
  mobileRef.current = mobileLayout;
  const touchSelectAt = useRef(-Infinity);

  /** Arming or dropping a tool closes the menu and the drawers. */
  const onToolToggled = useCallback(() => {
    if (!mobileRef.current) return;
    setDrawer(null);
    setMenuOpen(false);
  }, []);
  /** A tap that selected something on the map opens the display drawer. */
  const onTouchSelect = useCallback(() => {
    touchSelectAt.current = performance.now();
    if (mobileRef.current) {
      setMenuOpen(false);
      setDrawer('right');
    }
  }, []);

  return useMemo(
    () => ({
      mobileLayout,
      drawer,
      setDrawer,
      menuOpen,
      setMenuOpen,
      overlay: mobileLayout && (menuOpen || drawer !== null),
      touchSelectAt,
      onToolToggled,
      onTouchSelect,
    }),
    [mobileLayout, drawer, menuOpen, onToolToggled, onTouchSelect],
  );
}

export type MobileMenuState = ReturnType<typeof useMobileMenuState>;

export interface MobileMenuContext {
  readonly rootRef: RefObject<HTMLElement | null>;
  readonly disarmTool: () => void;
  readonly closeLanguageMenu: () => void;
}

export function useMobileMenuActions(
  menus: MobileMenuState,
  { rootRef, disarmTool, closeLanguageMenu }: MobileMenuContext,
) {
  const { setDrawer, setMenuOpen, overlay, touchSelectAt } = menus;
  const latestCloseLanguage = useRef(closeLanguageMenu);
  latestCloseLanguage.current = closeLanguageMenu;

  const close = useCallback(() => {
    setMenuOpen(false);
    setDrawer(null);
    latestCloseLanguage.current();
  }, [setDrawer, setMenuOpen]);

  // While a drawer or the menu is open, a click on the header or the tool bar closes them.
  useEffect(() => {
    const root = rootRef.current;
    if (!overlay || !root) return undefined;
    const onClick = (event: MouseEvent) => {
      const target = event.target;
      if (!(target instanceof Element) || target.closest(KEEP_MENU_OPEN)) return;
      if (target.closest(CLOSES_MENU)) close();
    };
    root.addEventListener('click', onClick, true);
    return () => root.removeEventListener('click', onClick, true);
  }, [overlay, close, rootRef]);

  // The browser's click after the tap that opened the drawer would land on the dismiss layer
  // that has just appeared under the finger and close the drawer again.
  const dismiss = useCallback(
    (event: ReactMouseEvent) => {
      const fromTouch = (event.nativeEvent as PointerEvent).pointerType !== 'mouse';
      if (fromTouch && performance.now() - touchSelectAt.current < CLICK_SUPPRESSION_MS) return;
      close();
    },
    [close, touchSelectAt],
  );

  const toggleDrawer = (side: 'left' | 'right') => {
    disarmTool();
    setMenuOpen(false);
    setDrawer((drawer) => (drawer === side ? null : side));
  };
  return {
    close,
    dismiss,
    toggleMenu: () => {
      setMenuOpen((open) => !open);
      setDrawer(null);
    },
    dockCommunication: () => toggleDrawer('left'),
    dockMap: () => {
      disarmTool();
      setDrawer(null);
      setMenuOpen(false);
    },
    dockDisplay: () => toggleDrawer('right'),
  };
}
