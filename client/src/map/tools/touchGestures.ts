// Touch and pen input on the map: one finger pans or draws, a second finger turns the gesture
// into a pinch around the midpoint, a third ends it until every finger has lifted. A finger
// that stays within 6 px is a tap. The browser's compatibility click after a touch is dropped.
import type { MapTool } from '../mapTypes';
import { browserFrames, type FrameScheduler } from './frames';

export const TAP_SLOP_PX = 6;
export const CLICK_SUPPRESSION_MS = 800;

export interface PagePoint {
  readonly x: number;
  readonly y: number;
}

export type PinchUpdate = (midpoint: PagePoint, ratio: number) => void;

export interface TouchGestureHandlers {
  armedTool(): MapTool | null;
  setMoving(on: boolean): void;
  /** The map follows the finger: the host pans the view by (−dx, −dy). */
  panBy(dx: number, dy: number): void;
  beginPinch(midpoint: PagePoint): PinchUpdate;
  tap(position: PagePoint, target: Element | null): void;
  startDrawing(tool: 'pen' | 'range-delete', position: PagePoint): void;
  moveDrawing(position: PagePoint): void;
  finishDrawing(): void;
  cancelDrawing(): void;
}

export interface TouchGestureOptions {
  readonly frames?: FrameScheduler;
  readonly now?: () => number;
}

interface Gesture {
  start: PagePoint | null;
  last: PagePoint | null;
  tapTarget: Element | null;
  draws: boolean;
  startTool: MapTool | null;
  moved: boolean;
  ended: boolean;
  pinch: { startDistance: number; update: PinchUpdate } | null;
  pinchRan: boolean;
}

const freshGesture = (): Gesture => ({
  start: null,
  last: null,
  tapTarget: null,
  draws: false,
  startTool: null,
  moved: false,
  ended: false,
  pinch: null,
  pinchRan: false,
});

const distance = (a: PagePoint, b: PagePoint) => Math.hypot(a.x - b.x, a.y - b.y);
const isTouchLike = (event: PointerEvent) => event.pointerType === 'touch' || event.pointerType === 'pen';

export function attachTouchGestures(
  element: HTMLElement,
  handlers: TouchGestureHandlers,
  options: TouchGestureOptions = {},
): () => void {
  const frames = options.frames ?? browserFrames;
  const now = options.now ?? (() => performance.now());
  const doc = element.ownerDocument;
  const view = doc.defaultView ?? window;
  const pointers = new Map<number, PagePoint>();
  let gesture = freshGesture();
  let frame: number | null = null;
  let suppressUntil = -Infinity;

  const cancelFrame = () => {
    if (frame !== null) frames.cancel(frame);
    frame = null;
  };

  const cancelDrawing = () => {
    if (gesture.draws) handlers.cancelDrawing();
    gesture.draws = false;
  };

  const reset = () => {
    cancelFrame();
    cancelDrawing();
    handlers.setMoving(false);
    pointers.clear();
    gesture = freshGesture();
  };

  const endGesture = () => {
    cancelFrame();
    cancelDrawing();
    handlers.setMoving(false);
    gesture.ended = true;
    gesture.pinch = null;
  };

  const runFrame = () => {
    frame = null;
    if (gesture.ended) return;
    if (handlers.armedTool() !== gesture.startTool) {
      endGesture();
      return;
    }
    const current = [...pointers.values()];
    if (current.length === 2 && gesture.pinch) {
      const [a, b] = current;
      gesture.pinch.update({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 }, distance(a, b) / gesture.pinch.startDistance);
      gesture.pinchRan = true;
      return;
    }
    if (current.length !== 1 || gesture.pinch || !gesture.start || !gesture.last) return;
    const [position] = current;
    if (position.x === gesture.last.x && position.y === gesture.last.y) return;
    if (!gesture.moved && distance(position, gesture.start) < TAP_SLOP_PX) return;
    gesture.moved = true;
    if (gesture.draws) {
      handlers.moveDrawing(position);
    } else {
      handlers.setMoving(true);
      handlers.panBy(position.x - gesture.last.x, position.y - gesture.last.y);
    }
    gesture.last = position;
  };

  const handled = (event: PointerEvent): boolean => {
    if (!isTouchLike(event)) return false;
    event.preventDefault();
    event.stopPropagation();
    suppressUntil = now() + CLICK_SUPPRESSION_MS;
    return true;
  };

  const position = (event: PointerEvent): PagePoint => ({ x: event.pageX, y: event.pageY });

  const onDown = (event: PointerEvent) => {
    if (!handled(event)) return;
    if (event.isTrusted) {
      try {
        element.setPointerCapture(event.pointerId);
      } catch {
        // the pointer may already be gone
      }
    }
    const p = position(event);
    pointers.set(event.pointerId, p);
    if (pointers.size === 1) {
      gesture = freshGesture();
      gesture.start = p;
      gesture.last = p;
      const target = event.target instanceof Element ? event.target.closest('.leaflet-interactive') : null;
      gesture.tapTarget = target && element.contains(target) ? target : null;
      gesture.startTool = handlers.armedTool();
      gesture.draws = gesture.startTool === 'pen' || gesture.startTool === 'range-delete';
      if (gesture.draws) handlers.startDrawing(gesture.startTool as 'pen' | 'range-delete', p);
      return;
    }
    cancelFrame();
    cancelDrawing();
    if (pointers.size !== 2 || gesture.ended) {
      endGesture();
      return;
    }
    const [a, b] = [...pointers.values()];
    gesture.pinch = {
      startDistance: Math.max(1, distance(a, b)),
      update: handlers.beginPinch({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 }),
    };
    handlers.setMoving(true);
  };

  const onMove = (event: PointerEvent) => {
    if (!handled(event) || !pointers.has(event.pointerId)) return;
    pointers.set(event.pointerId, position(event));
    if (frame === null) frame = frames.request(runFrame);
  };

  const forget = (pointerId: number) => {
    pointers.delete(pointerId);
    if (pointers.size === 0) reset();
  };

  const onUp = (event: PointerEvent) => {
    if (!handled(event) || !pointers.has(event.pointerId)) return;
    pointers.set(event.pointerId, position(event));
    cancelFrame();
    runFrame();
    if (pointers.size === 1 && !gesture.ended && !gesture.pinchRan && !gesture.pinch && gesture.start) {
      if (gesture.draws && gesture.moved) {
        gesture.draws = false;
        handlers.finishDrawing();
      } else {
        cancelDrawing();
        if (!gesture.moved) {
          const target = gesture.tapTarget && gesture.tapTarget.isConnected ? gesture.tapTarget : null;
          handlers.tap(gesture.start, target);
        }
      }
    }
    gesture.ended = true;
    handlers.setMoving(false);
    forget(event.pointerId);
  };

  const onCancel = (event: PointerEvent) => {
    if (!handled(event) || !pointers.has(event.pointerId)) return;
    endGesture();
    forget(event.pointerId);
  };

  // The compatibility click after a touch would act a second time; real mouse clicks pass.
  const onClick = (event: MouseEvent) => {
    if (!event.isTrusted || event.detail === 0 || now() >= suppressUntil) return;
    const pointerType = (event as PointerEvent).pointerType;
    if (pointerType === 'mouse') return;
    if (!(event.target instanceof Node) || !element.contains(event.target)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
  };

  const onVisibility = () => {
    if (doc.visibilityState === 'hidden') reset();
  };

  element.addEventListener('pointerdown', onDown, { capture: true, passive: false });
  element.addEventListener('pointermove', onMove, { capture: true, passive: false });
  element.addEventListener('pointerup', onUp, { capture: true, passive: false });
  element.addEventListener('pointercancel', onCancel, { capture: true, passive: false });
  element.addEventListener('lostpointercapture', onCancel, { capture: true, passive: false });
  view.addEventListener('click', onClick, { capture: true });
  view.addEventListener('blur', reset);
  view.addEventListener('resize', reset);
  doc.addEventListener('visibilitychange', onVisibility);

  return () => {
    reset();
    element.removeEventListener('pointerdown', onDown, { capture: true });
    element.removeEventListener('pointermove', onMove, { capture: true });
    element.removeEventListener('pointerup', onUp, { capture: true });
    element.removeEventListener('pointercancel', onCancel, { capture: true });
    element.removeEventListener('lostpointercapture', onCancel, { capture: true });
    view.removeEventListener('click', onClick, { capture: true });
    view.removeEventListener('blur', reset);
    view.removeEventListener('resize', reset);
    doc.removeEventListener('visibilitychange', onVisibility);
  };
}
