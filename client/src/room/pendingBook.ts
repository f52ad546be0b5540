// The bookkeeping of own pin and stroke operations the server has not confirmed yet, and its
// reconciliation with each state that arrives. Every function returns a new book.
import type { ManualPin, Stroke } from '../map/mapTypes';
import type { RoomState } from './types';

export type OwnOperation = { kind: 'pin' | 'stroke'; objectId: string };

/** Pending-operation bookkeeping of one Room connection. Every function returns a new book. */
export interface PendingBook {
  pendingRoomPins: ManualPin[];
  pendingRoomStrokes: Stroke[];
  pendingPinCreates: ReadonlyMap<string, string>;
  pendingStrokeCreates: ReadonlyMap<string, string>;
  ownCreatedPinIds: ReadonlySet<string>;
  pinsPendingDelete: ReadonlySet<string>;
  strokesPendingDelete: ReadonlySet<string>;
  undonePinIds: ReadonlySet<string>;
  undoneStrokeIds: ReadonlySet<string>;
  lastOwnOperation: OwnOperation | null;
  seenPinIds: ReadonlySet<string>;
  seenSharedTaskIds: ReadonlySet<string>;
  lastRoomMapId: string | null;
}

export function emptyPendingBook(): PendingBook {
  return {
    pendingRoomPins: [],
    pendingRoomStrokes: [],
    pendingPinCreates: new Map(),
    pendingStrokeCreates: new Map(),
    ownCreatedPinIds: new Set(),
    pinsPendingDelete: new Set(),
    strokesPendingDelete: new Set(),
    undonePinIds: new Set(),
    undoneStrokeIds: new Set(),
    lastOwnOperation: null,
    seenPinIds: new Set(),
    seenSharedTaskIds: new Set(),
    lastRoomMapId: null,
  };
}

function withAdded<T>(set: ReadonlySet<T>, value: T): Set<T> {
  return new Set(set).add(value);
}

function without<T>(set: ReadonlySet<T>, value: T): Set<T> {
  const next = new Set(set);
  next.delete(value);
  return next;
}

/** The pending structures cleared by a map change, a kick, a rejection or a reconnection. */
function clearPending(book: PendingBook): PendingBook {
  return {
    ...book,
    pendingRoomPins: [],
    pendingRoomStrokes: [],
    pendingPinCreates: new Map(),
    pendingStrokeCreates: new Map(),
    ownCreatedPinIds: new Set(),
    pinsPendingDelete: new Set(),
    strokesPendingDelete: new Set(),
    undonePinIds: new Set(),
    undoneStrokeIds: new Set(),
    lastOwnOperation: null,
  };
}

export function pinCreateSent(book: PendingBook, pin: ManualPin, clientOpId: string): PendingBook {
  return {
    ...book,
    ownCreatedPinIds: withAdded(book.ownCreatedPinIds, pin.pinId),
    pendingPinCreates: new Map(book.pendingPinCreates).set(clientOpId, pin.pinId),
    lastOwnOperation: { kind: 'pin', objectId: pin.pinId },
    pendingRoomPins: [...book.pendingRoomPins, pin],
  };
}

export function strokeCreateSent(book: PendingBook, stroke: Stroke, clientOpId: string): PendingBook {
  return {
    ...book,
    pendingStrokeCreates: new Map(book.pendingStrokeCreates).set(clientOpId, stroke.strokeId),
    lastOwnOperation: { kind: 'stroke', objectId: stroke.strokeId },
    pendingRoomStrokes: [...book.pendingRoomStrokes, stroke],
  };
}

/** A pin delete sent: pending copies vanish at once, the state's copy when a state lacks it. */
export function pinDeleteSent(book: PendingBook, pinId: string): PendingBook {
  return {
    ...book,
    pinsPendingDelete: withAdded(book.pinsPendingDelete, pinId),
    pendingRoomPins: book.pendingRoomPins.filter((pin) => pin.pinId !== pinId),
  };
}

export function strokeDeleteSent(book: PendingBook, strokeId: string): PendingBook {
  return {
    ...book,
    strokesPendingDelete: withAdded(book.strokesPendingDelete, strokeId),
    pendingRoomStrokes: book.pendingRoomStrokes.filter((stroke) => stroke.strokeId !== strokeId),
  };
}

/** A Room undo: the last own create disappears locally; the server decides what is undone. */
export function undoSent(book: PendingBook): PendingBook {
  const last = book.lastOwnOperation;
  if (last === null) return book;
  if (last.kind === 'pin') {
    return {
      ...book,
      undonePinIds: withAdded(book.undonePinIds, last.objectId),
      pendingRoomPins: book.pendingRoomPins.filter((pin) => pin.pinId !== last.objectId),
      ownCreatedPinIds: without(book.ownCreatedPinIds, last.objectId),
      lastOwnOperation: null,
    };
  }
  return {
    ...book,
    undoneStrokeIds: withAdded(book.undoneStrokeIds, last.objectId),
    pendingRoomStrokes: book.pendingRoomStrokes.filter((stroke) => stroke.strokeId !== last.objectId),
    lastOwnOperation: null,
  };
}

export interface WithdrawResult {
  book: PendingBook;
  pinId: string | null;
  strokeId: string | null;
}

/** A "room.error" naming a create withdraws that pending object. */
export function withdrawFailedCreate(book: PendingBook, clientOpId: string | undefined): WithdrawResult {
  if (clientOpId === undefined) return { book, pinId: null, strokeId: null };
  const pinId = book.pendingPinCreates.get(clientOpId) ?? null;
  const strokeId = book.pendingStrokeCreates.get(clientOpId) ?? null;
  let next = book;
  if (pinId !== null) {
    const creates = new Map(next.pendingPinCreates);
    creates.delete(clientOpId);
    next = {
      ...next,
      pendingPinCreates: creates,
      ownCreatedPinIds: without(next.ownCreatedPinIds, pinId),
      pendingRoomPins: next.pendingRoomPins.filter((pin) => pin.pinId !== pinId),
    };
  }
  if (strokeId !== null) {
    const creates = new Map(next.pendingStrokeCreates);
    creates.delete(clientOpId);
    next = {
      ...next,
      pendingStrokeCreates: creates,
      pendingRoomStrokes: next.pendingRoomStrokes.filter((stroke) => stroke.strokeId !== strokeId),
    };
  }
  return { book: next, pinId, strokeId };
}

export interface ReconnectClearing {
  book: PendingBook;
  /** Ids the selection must leave when it points at one of them (as they stood before). */
  ownCreatedPinIds: ReadonlySet<string>;
  pendingStrokeIds: ReadonlySet<string>;
}

/** On "reconnecting" only the state can tell what reached the server. */
export function clearForReconnect(book: PendingBook): ReconnectClearing {
  return {
    book: clearPending(book),
    ownCreatedPinIds: book.ownCreatedPinIds,
    pendingStrokeIds: new Set(book.pendingStrokeCreates.values()),
  };
}

/** Kick, join rejection: everything pending goes, the seen ids stay for the next join. */
export function clearPendingStructures(book: PendingBook): PendingBook {
  return clearPending(book);
}

export interface StateReconciliation {
  book: PendingBook;
  mapChanged: boolean;
  /** Pins of other members that arrived in this update, in state order. */
  arrivedPins: ManualPin[];
  /** Shared task ids new in this update (the caller skips those already flashing). */
  newSharedTaskIds: string[];
}

/**
 * The bookkeeping part of handling one state: map change, reconciliation of creates and
 * deletions, pending lists, arrivals. Sounds, invites and positions are the caller's.
 */
export function reconcileRoomState(
  book: PendingBook,
  state: RoomState,
  kind: 'initial' | 'update',
): StateReconciliation {
  const mapChanged = book.lastRoomMapId !== null && book.lastRoomMapId !== state.metadata.mapId;
  let next: PendingBook = { ...book, lastRoomMapId: state.metadata.mapId };
  if (mapChanged) next = clearPending(next);

  const statePinIds = new Set(state.manualPins.map((pin) => pin.pinId));
  const stateStrokeIds = new Set(state.strokes.map((stroke) => stroke.strokeId));

  let lastOwnOperation = next.lastOwnOperation;
  const pinCreates = new Map<string, string>();
  for (const [opId, pinId] of next.pendingPinCreates) {
    if (statePinIds.has(pinId)) {
      if (lastOwnOperation?.kind === 'pin' && lastOwnOperation.objectId === pinId) lastOwnOperation = null;
      continue;
    }
    if (next.pinsPendingDelete.has(pinId)) continue;
    pinCreates.set(opId, pinId);
  }
  const strokeCreates = new Map<string, string>();
  for (const [opId, strokeId] of next.pendingStrokeCreates) {
    if (stateStrokeIds.has(strokeId)) {
      if (lastOwnOperation?.kind === 'stroke' && lastOwnOperation.objectId === strokeId) lastOwnOperation = null;
      continue;
    }
    if (next.strokesPendingDelete.has(strokeId)) continue;
    strokeCreates.set(opId, strokeId);
  }

  const ownCreated = new Set(next.ownCreatedPinIds);
  const pinsPendingDelete = new Set<string>();
  for (const id of next.pinsPendingDelete) {
    if (statePinIds.has(id)) pinsPendingDelete.add(id);
    else ownCreated.delete(id);
  }
  const strokesPendingDelete = new Set([...next.strokesPendingDelete].filter((id) => stateStrokeIds.has(id)));
  const undonePinIds = new Set<string>();
  for (const id of next.undonePinIds) {
    if (statePinIds.has(id)) undonePinIds.add(id);
    else ownCreated.delete(id);
  }
  const undoneStrokeIds = new Set([...next.undoneStrokeIds].filter((id) => stateStrokeIds.has(id)));

  const keptPins = next.pendingRoomPins.filter((pin) => !statePinIds.has(pin.pinId));
  const keptStrokes = next.pendingRoomStrokes.filter((stroke) => !stateStrokeIds.has(stroke.strokeId));

  const arrivedPins: ManualPin[] = [];
  const newSharedTaskIds: string[] = [];
  let seenPinIds: Set<string>;
  const stateTaskIds = state.sharedTasks.map((task) => task.taskId);
  if (kind === 'initial') {
    seenPinIds = new Set(statePinIds);
  } else {
    seenPinIds = new Set(next.seenPinIds);
    for (const pin of state.manualPins) {
      if (
        !seenPinIds.has(pin.pinId) &&
        !ownCreated.has(pin.pinId) &&
        !pinsPendingDelete.has(pin.pinId) &&
        !undonePinIds.has(pin.pinId)
      ) {
        arrivedPins.push(pin);
      }
      seenPinIds.add(pin.pinId);
      ownCreated.delete(pin.pinId);
    }
    for (const taskId of stateTaskIds) {
      if (!next.seenSharedTaskIds.has(taskId) && !newSharedTaskIds.includes(taskId)) newSharedTaskIds.push(taskId);
    }
  }

  return {
    book: {
      ...next,
      pendingPinCreates: pinCreates,
      pendingStrokeCreates: strokeCreates,
      ownCreatedPinIds: ownCreated,
      pinsPendingDelete,
      strokesPendingDelete,
      undonePinIds,
      undoneStrokeIds,
      lastOwnOperation,
      pendingRoomPins: keptPins.length === next.pendingRoomPins.length ? next.pendingRoomPins : keptPins,
      pendingRoomStrokes: keptStrokes.length === next.pendingRoomStrokes.length ? next.pendingRoomStrokes : keptStrokes,
      seenPinIds,
      seenSharedTaskIds: new Set(stateTaskIds),
    },
    mapChanged,
    arrivedPins,
    newSharedTaskIds,
  };
}
