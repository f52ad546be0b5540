// The map stage with the two side panels, their toggles and drag handles, and in the mobile
// layout the map dock and the drawers.
import {
  useRef,
  type CSSProperties,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from 'react';
import type { Copy } from '../text/copy';
import { MobileText } from './appText';
import { panelsThatFit, type PanelLayout, type PanelSide } from '../preferences/panelLayout';
import { toolLabel } from '../map/controls/labels';
import { PIN_TYPES, type Language, type MapTool } from '../map/mapTypes';
import { useToolbarClearance } from './toolbarClearance';
import './workspaceLayout.css';

export type MobileDrawer = PanelSide | null;

export interface WorkspaceMainProps {
  readonly copy: Copy;
  readonly language: Language;
  readonly layout: PanelLayout;
  readonly windowWidth: number;
  readonly resizingSide: PanelSide | null;
  readonly onToggle: (side: PanelSide) => void;
  readonly onResizeStart: (side: PanelSide, event: ReactPointerEvent<HTMLElement>, width: number) => void;
  readonly onResizeMove: (event: ReactPointerEvent<HTMLElement>) => void;
  readonly onResizeEnd: () => void;
  readonly mobileLayout?: boolean;
  readonly mobileDrawer?: MobileDrawer;
  readonly mobileOverlay?: boolean;
  readonly armedTool?: MapTool | null;
  readonly onDockCommunication?: () => void;
  readonly onDockMap?: () => void;
  readonly onDockDisplay?: () => void;
  readonly onCloseMobileMenus?: (event: ReactMouseEvent) => void;
  readonly mapContent?: ReactNode;
  readonly leftPanel?: ReactNode;
  readonly rightPanel?: ReactNode;
}

export function mobileHint(tool: MapTool | null, copy: Copy, language: Language): string {
  if (tool === null) return MobileText[language].idle;
  const text = MobileText[language];
  const instruction =
    tool === 'pen' || tool === 'range-delete'
      ? text.drag
      : tool === 'delete'
        ? text.tapDelete
        : (PIN_TYPES as readonly string[]).includes(tool)
          ? text.tapPlace
          : text.drag;
  return `${toolLabel(tool, copy)} · ${instruction}`;
}

export function WorkspaceMain(props: WorkspaceMainProps) {
  const { copy, layout, language } = props;
  const mobile = props.mobileLayout === true;
  const drawer = props.mobileDrawer ?? null;
  const armedTool = props.armedTool ?? null;
  const fits = panelsThatFit(props.windowWidth);
  const leftWidth = layout.leftOpen ? layout.leftWidth : 0;
  const rightWidth = layout.rightOpen ? layout.rightWidth : 0;
  const style = {
    '--left-panel-width': `${leftWidth}px`,
    '--right-panel-width': `${rightWidth}px`,
  } as CSSProperties;
  const layoutRef = useRef<HTMLElement | null>(null);
  // The drawers of the mobile layout end above the tool bar by themselves.
  const clearance = useToolbarClearance(layoutRef, !mobile, leftWidth, rightWidth);
  const clear = (px: number) => (px > 0 ? ({ '--toolbar-clearance': `${px}px` } as CSSProperties) : undefined);

  const toggle = (side: PanelSide) => {
    const open = side === 'left' ? layout.leftOpen : layout.rightOpen;
    const glyph = side === 'left' ? (open ? '‹' : '›') : open ? '›' : '‹';
    return (
      <button
        type="button"
        className={`panel-toggle panel-toggle-${side}${open ? ' is-open' : ''}`}
        disabled={!fits[side]}
        aria-label={open ? copy.panelClose : copy.panelOpen}
        onClick={() => props.onToggle(side)}
      >
        {glyph}
      </button>
    );
  };

  const handle = (side: PanelSide) => (
    <div
      className={`panel-resize-handle panel-resize-${side}${props.resizingSide === side ? ' is-dragging' : ''}`}
      role="separator"
      aria-label={copy.panelResize}
      onPointerDown={(event) =>
        props.onResizeStart(side, event, side === 'left' ? layout.leftWidth : layout.rightWidth)
      }
      onPointerMove={props.onResizeMove}
      onPointerUp={props.onResizeEnd}
      onPointerCancel={props.onResizeEnd}
      onLostPointerCapture={props.onResizeEnd}
    />
  );

  return (
    <main className="halvane-layout" style={style} ref={layoutRef}>
      {mobile && (
        <nav className="mobile-map-dock" aria-label={MobileText[language].dock}>
          <button type="button" aria-expanded={drawer === 'left'} onClick={props.onDockCommunication}>
            {`${drawer === 'left' ? '× ' : ''}${MobileText[language].communication}`}
          </button>
          <button type="button" aria-pressed={armedTool === null && drawer === null} onClick={props.onDockMap}>
            {MobileText[language].map}
          </button>
          <button type="button" aria-expanded={drawer === 'right'} onClick={props.onDockDisplay}>
            {`${drawer === 'right' ? '× ' : ''}${MobileText[language].display}`}
          </button>
        </nav>
      )}
      <section className="map-stage" aria-label={copy.map}>
        {mobile && props.mobileOverlay && (
          <button
            type="button"
            className="mobile-menu-dismiss"
            tabIndex={-1}
            aria-label={MobileText[language].dismiss}
            onClick={props.onCloseMobileMenus}
          />
        )}
        <div className="map-hint">{mobile ? mobileHint(armedTool, copy, language) : copy.mapHint}</div>
        {props.mapContent}
      </section>
      {layout.leftOpen && (
        <aside
          className="side-panel left-panel"
          aria-label={MobileText[language].communication}
          style={clear(clearance.left)}
        >
          {props.leftPanel}
        </aside>
      )}
      {layout.rightOpen && (
        <aside
          className="side-panel right-panel"
          aria-label={MobileText[language].display}
          style={clear(clearance.right)}
        >
          {props.rightPanel}
        </aside>
      )}
      {toggle('left')}
      {toggle('right')}
      {layout.leftOpen && handle('left')}
      {layout.rightOpen && handle('right')}
    </main>
  );
}
