// LOCAL pins and strokes with their undo snapshots. Every change returns a new record, so
// the handlers in the root stay thin and the rules can be tested without React.
import type { ManualPin, MapPoint, Stroke } from '../map/mapTypes';
import { isInsideRange, strokeTouchesRange } from '../map/tools/rangeSelection';

export const UNDO_LIMIT = 20;
export const MEMO_LIMIT = 100;

export interface LocalSnapshot {
  readonly pins: readonly ManualPin[];
  readonly strokes: readonly Stroke[];
}

export interface LocalObjects extends LocalSnapshot {
  /** Oldest first, at most UNDO_LIMIT entries. */
  readonly undoStack: readonly LocalSnapshot[];
}

export const emptyLocalObjects: LocalObjects = Object.freeze({ pins: [], strokes: [], undoStack: [] });

function withSnapshot(state: LocalObjects): readonly LocalSnapshot[] {
  const next = [...state.undoStack, { pins: state.pins, strokes: state.strokes }];
  return next.length > UNDO_LIMIT ? next.slice(next.length - UNDO_LIMIT) : next;
}

export function addPin(state: LocalObjects, pin: ManualPin): LocalObjects {
  return { pins: [...state.pins, pin], strokes: state.strokes, undoStack: withSnapshot(state) };
}

export function addStroke(state: LocalObjects, stroke: Stroke): LocalObjects {
  if (stroke.points.length < 2) return state;
  return { pins: state.pins, strokes: [...state.strokes, stroke], undoStack: withSnapshot(state) };
}

export function removePin(state: LocalObjects, pinId: string): LocalObjects {
  return {
    pins: state.pins.filter((pin) => pin.pinId !== pinId),
    strokes: state.strokes,
    undoStack: withSnapshot(state),
  };
}

export function removeStroke(state: LocalObjects, strokeId: string): LocalObjects {
  return {
    pins: state.pins,
    strokes: state.strokes.filter((stroke) => stroke.strokeId !== strokeId),
    undoStack: withSnapshot(state),
  };
}

/** Removes every LOCAL object on every map in one undo step; nothing to remove is no step. */
export function clearAll(state: LocalObjects): LocalObjects {
  if (state.pins.length === 0 && state.strokes.length === 0) return state;
  return { pins: [], strokes: [], undoStack: withSnapshot(state) };
}

/** Deletes the current map's objects inside the rectangle; a rectangle that hits nothing is still a step. */
export function deleteInRange(state: LocalObjects, mapId: string, a: MapPoint, b: MapPoint): LocalObjects {
  const range = { start: a, end: b };
  const pinIds = new Set(
    state.pins.filter((pin) => pin.mapId === mapId && isInsideRange(pin.coordinate, range)).map((pin) => pin.pinId),
  );
  const strokeIds = new Set(
    state.strokes
      .filter((stroke) => stroke.mapId === mapId && strokeTouchesRange(stroke, range))
      .map((stroke) => stroke.strokeId),
  );
  return {
    pins: state.pins.filter((pin) => !pinIds.has(pin.pinId)),
    strokes: state.strokes.filter((stroke) => !strokeIds.has(stroke.strokeId)),
    undoStack: withSnapshot(state),
  };
}

/**
 * Goes back one snapshot. Memo edits are not undo steps, so a pin that survives the undo
 * keeps the memo it has now rather than the one it had when the snapshot was taken.
 */
export function undo(state: LocalObjects): LocalObjects {
  const last = state.undoStack[state.undoStack.length - 1];
  if (last === undefined) return state;
  const memos = new Map(state.pins.map((pin) => [pin.pinId, pin.memo]));
  const pins = last.pins.map((pin) => {
    const memo = memos.get(pin.pinId);
    return memo === undefined || memo === pin.memo ? pin : { ...pin, memo };
  });
  return { pins, strokes: [...last.strokes], undoStack: state.undoStack.slice(0, -1) };
}

/** Cuts the memo to MEMO_LIMIT UTF-16 units; no undo step. */
export function setPinMemo(state: LocalObjects, pinId: string, text: string): LocalObjects {
  const memo = text.slice(0, MEMO_LIMIT);
  let changed = false;
  const pins = state.pins.map((pin) => {
    if (pin.pinId !== pinId || pin.memo === memo) return pin;
    changed = true;
    return { ...pin, memo };
  });
  return changed ? { ...state, pins } : state;
}
