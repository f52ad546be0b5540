// Where the participant menu goes: right-aligned under its anchor (or at the pointer), flipped
// above when it would run off the bottom, and kept 8 px inside the viewport.

export interface Rect {
  readonly left: number;
  readonly top: number;
  readonly right: number;
  readonly bottom: number;
}

export interface Size {
  readonly width: number;
  readonly height: number;
}

export interface Point {
  readonly x: number;
  readonly y: number;
}

const MARGIN = 8;
const GAP = 4;

export function placeParticipantMenu(
  anchor: Rect,
  menu: Size,
  viewport: Size,
  point?: Point,
): { left: number; top: number } {
  const preferredLeft = point ? point.x : anchor.right - menu.width;
  const left = Math.max(MARGIN, Math.min(preferredLeft, viewport.width - menu.width - MARGIN));
  const below = point ? point.y : anchor.bottom + GAP;
  const above = (point ? point.y : anchor.top) - menu.height - GAP;
  const top = below + menu.height <= viewport.height - MARGIN ? below : above;
  return { left, top: Math.max(MARGIN, Math.min(top, viewport.height - menu.height - MARGIN)) };
}
