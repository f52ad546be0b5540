// The map stage with the two side panels, their toggles and drag handles.
import type { CSSProperties, PointerEvent as ReactPointerEvent } from 'react';
import type { Copy } from '../foundation/copy';
import { panelsThatFit, type PanelLayout, type PanelSide } from '../foundation/panelLayout';

export interface WorkspaceMainProps {
  readonly copy: Copy;
  readonly layout: PanelLayout;
  readonly windowWidth: number;
  readonly resizingSide: PanelSide | null;
  readonly onToggle: (side: PanelSide) => void;
  readonly onResizeStart: (side: PanelSide, event: ReactPointerEvent<HTMLElement>, width: number) => void;
  readonly onResizeMove: (event: ReactPointerEvent<HTMLElement>) => void;
  readonly onResizeEnd: () => void;
}

export function WorkspaceMain(props: WorkspaceMainProps) {
  const { copy, layout } = props;
  const fits = panelsThatFit(props.windowWidth);
  const style = {
    '--left-panel-width': layout.leftOpen ? `${layout.leftWidth}px` : '0px',
    '--right-panel-width': layout.rightOpen ? `${layout.rightWidth}px` : '0px',
  } as CSSProperties;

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
      onPointerDown={(event) => props.onResizeStart(side, event, side === 'left' ? layout.leftWidth : layout.rightWidth)}
      onPointerMove={props.onResizeMove}
      onPointerUp={props.onResizeEnd}
      onPointerCancel={props.onResizeEnd}
    />
  );

  return (
    <main className="halvane-layout" style={style}>
      <section className="map-stage" aria-label={copy.map}>
        <div className="map-hint">{copy.mapHint}</div>
      </section>
      {layout.leftOpen && <aside className="side-panel left-panel" />}
      {layout.rightOpen && <aside className="side-panel right-panel" />}
      {toggle('left')}
      {toggle('right')}
      {layout.leftOpen && handle('left')}
      {layout.rightOpen && handle('right')}
    </main>
  );
}
