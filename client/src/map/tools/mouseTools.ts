// Mouse input on the map: a press places a pin or starts a stroke or range drag by the armed
// tool, the right button pans (batched to one pan per frame), the middle button fits the map.
// The left button never pans. Every drag captures the pointer and also ends when it is lost.
import type { MapPoint, MapTool } from '../mapTypes';
import { PIN_TYPES, type PinType } from '../mapTypes';
import type { DrawingSession } from './drawingSession';
import type { FrameScheduler } from './frames';

export interface MouseHost {
  armedTool(): MapTool | null;
  /** The clamped map point under a page position. */
  pointAt(clientX: number, clientY: number): MapPoint;
  /** Pans the view by page pixels, without animation; counts as the user's move. */
  panBy(dx: number, dy: number): void;
  fit(): void;
  setMoving(on: boolean): void;
  createPin(point: MapPoint, type: PinType): void;
}

interface Pan {
  pointerId: number;
  lastX: number;
  lastY: number;
  dx: number;
  dy: number;
  frame: number | null;
}

const isPinTool = (tool: MapTool | null): tool is PinType =>
  tool !== null && (PIN_TYPES as readonly string[]).includes(tool);

export interface MouseTools {
  /** Drops a running drag without a result (tool change, tear-down). */
  cancel(): void;
  detach(): void;
}

export function attachMouseTools(
  element: HTMLElement,
  host: MouseHost,
  drawing: DrawingSession,
  frames: FrameScheduler,
): MouseTools {
  const view = element.ownerDocument.defaultView ?? window;
  let pan: Pan | null = null;
  let drawPointer: number | null = null;

  const capture = (pointerId: number) => {
    try {
      element.setPointerCapture(pointerId);
    } catch {
      // synthetic pointers cannot be captured; the window listeners still follow them
    }
  };

  const applyPan = () => {
    if (!pan) return;
    if (pan.frame !== null) frames.cancel(pan.frame);
    pan.frame = null;
    const { dx, dy } = pan;
    pan.dx = 0;
    pan.dy = 0;
    if (dx !== 0 || dy !== 0) host.panBy(-dx, -dy);
  };

  const endPan = () => {
    if (!pan) return;
    applyPan();
    pan = null;
    host.setMoving(false);
  };

  const onDown = (event: PointerEvent) => {
    if (event.pointerType !== 'mouse') return;
    if (event.button === 1) {
      event.preventDefault();
      if (!drawing.active) host.fit();
      return;
    }
    if (event.button === 2) {
      event.preventDefault();
      if (drawing.active || pan) return;
      pan = { pointerId: event.pointerId, lastX: event.clientX, lastY: event.clientY, dx: 0, dy: 0, frame: null };
      capture(event.pointerId);
      host.setMoving(true);
      return;
    }
    if (event.button !== 0 || pan) return;
    const tool = host.armedTool();
    const point = host.pointAt(event.clientX, event.clientY);
    if (tool === 'pen' || tool === 'range-delete') {
      event.preventDefault();
      drawPointer = event.pointerId;
      capture(event.pointerId);
      drawing.start(tool, point, true);
    } else if (isPinTool(tool)) {
      host.createPin(point, tool);
    }
  };

  const onMove = (event: PointerEvent) => {
    if (event.pointerType !== 'mouse') return;
    if (pan && event.pointerId === pan.pointerId) {
      pan.dx += event.clientX - pan.lastX;
      pan.dy += event.clientY - pan.lastY;
      pan.lastX = event.clientX;
      pan.lastY = event.clientY;
      if (pan.frame === null) {
        pan.frame = frames.request(() => {
          if (pan) pan.frame = null;
          applyPan();
        });
      }
      if (!(event.target instanceof Node) || !element.contains(event.target)) event.preventDefault();
      return;
    }
    if (drawing.active && drawPointer === event.pointerId) drawing.move(host.pointAt(event.clientX, event.clientY));
  };

  const onUp = (event: PointerEvent) => {
    if (event.pointerType !== 'mouse') return;
    if (pan && event.pointerId === pan.pointerId) endPan();
    if (drawing.active && drawPointer === event.pointerId) {
      drawPointer = null;
      drawing.finish();
    }
  };

  // Capture is released after pointerup, so a loss that arrives while a drag runs is a real loss.
  const onLost = (event: PointerEvent) => {
    if (pan && event.pointerId === pan.pointerId) endPan();
    if (drawPointer === event.pointerId) cancel();
  };

  const onKey = (event: KeyboardEvent) => {
    if (event.key !== 'Escape' || !drawing.active || drawPointer === null) return;
    event.preventDefault();
    cancel();
  };

  const onContextMenu = (event: MouseEvent) => event.preventDefault();

  function cancel() {
    drawPointer = null;
    drawing.cancel();
    endPan();
  }

  element.addEventListener('pointerdown', onDown);
  element.addEventListener('contextmenu', onContextMenu);
  element.addEventListener('lostpointercapture', onLost);
  view.addEventListener('pointermove', onMove);
  view.addEventListener('pointerup', onUp);
  view.addEventListener('keydown', onKey);

  return {
    cancel,
    detach() {
      cancel();
      element.removeEventListener('pointerdown', onDown);
      element.removeEventListener('contextmenu', onContextMenu);
      element.removeEventListener('lostpointercapture', onLost);
      view.removeEventListener('pointermove', onMove);
      view.removeEventListener('pointerup', onUp);
      view.removeEventListener('keydown', onKey);
    },
  };
}
