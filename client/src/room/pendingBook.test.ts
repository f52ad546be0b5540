import { describe, expect, it } from 'vitest';
import { pin, roomState, stroke } from '../test/roomFixtures';
import {
  clearForReconnect,
  emptyPendingBook,
  pinCreateSent,
  pinDeleteSent,
  reconcileRoomState,
  strokeCreateSent,
  undoSent,
  withdrawFailedCreate,
} from './pendingBook';

describe('pending bookkeeping', () => {
  const initial = () => reconcileRoomState(emptyPendingBook(), roomState(), 'initial').book;

  it('a confirmed own pin does not ripple and leaves every pending structure', () => {
    let book = pinCreateSent(initial(), pin('own'), 'pin-1');
    expect(book.pendingRoomPins.map((p) => p.pinId)).toEqual(['own']);
    const result = reconcileRoomState(book, roomState({ manualPins: [pin('own'), pin('theirs')] }), 'update');
    book = result.book;
    expect(result.arrivedPins.map((p) => p.pinId)).toEqual(['theirs']);
    expect(book.pendingRoomPins).toEqual([]);
    expect([...book.pendingPinCreates]).toEqual([]);
    expect([...book.ownCreatedPinIds]).toEqual([]);
    expect(book.lastOwnOperation).toBeNull();
    expect(book.seenPinIds.has('own') && book.seenPinIds.has('theirs')).toBe(true);
  });

  it('an initial state never ripples and seeds the seen ids', () => {
    const result = reconcileRoomState(emptyPendingBook(), roomState({ manualPins: [pin('a')] }), 'initial');
    expect(result.arrivedPins).toEqual([]);
    expect([...result.book.seenPinIds]).toEqual(['a']);
  });

  it('a pending pin deleted before confirmation vanishes, may show again, and goes without a ripple', () => {
    let book = pinCreateSent(initial(), pin('own'), 'pin-1');
    book = pinDeleteSent(book, 'own');
    expect(book.pendingRoomPins).toEqual([]);
    let result = reconcileRoomState(book, roomState({ manualPins: [pin('own')] }), 'update');
    expect(result.arrivedPins).toEqual([]);
    expect(result.book.pinsPendingDelete.has('own')).toBe(true);
    result = reconcileRoomState(result.book, roomState(), 'update');
    expect(result.book.pinsPendingDelete.size).toBe(0);
    expect(result.book.ownCreatedPinIds.size).toBe(0);
  });

  it('undo right after placing removes the pending pin; undo with nothing pending changes nothing', () => {
    const placed = pinCreateSent(initial(), pin('own'), 'pin-1');
    const undone = undoSent(placed);
    expect(undone.pendingRoomPins).toEqual([]);
    expect(undone.undonePinIds.has('own')).toBe(true);
    expect(undone.lastOwnOperation).toBeNull();
    expect(undoSent(undone)).toBe(undone);
    // The create reached the server before the undo did: the pin shows once more without a ripple.
    const result = reconcileRoomState(undone, roomState({ manualPins: [pin('own')] }), 'update');
    expect(result.arrivedPins).toEqual([]);
  });

  it('a failed create withdraws exactly that object', () => {
    let book = pinCreateSent(initial(), pin('p'), 'pin-1');
    book = strokeCreateSent(book, stroke('s'), 'stroke-1');
    const pinGone = withdrawFailedCreate(book, 'pin-1');
    expect(pinGone).toMatchObject({ pinId: 'p', strokeId: null });
    expect(pinGone.book.pendingRoomPins).toEqual([]);
    expect(pinGone.book.pendingRoomStrokes.map((s) => s.strokeId)).toEqual(['s']);
    expect(withdrawFailedCreate(book, 'other').book).toBe(book);
    expect(withdrawFailedCreate(book, undefined).book).toBe(book);
  });

  it('a Room map change empties every pending structure', () => {
    let book = pinCreateSent(initial(), pin('p'), 'pin-1');
    book = strokeCreateSent(book, stroke('s'), 'stroke-1');
    const moved = roomState();
    moved.metadata = { ...moved.metadata, mapId: 'woods' };
    const result = reconcileRoomState(book, moved, 'update');
    expect(result.mapChanged).toBe(true);
    expect(result.book.pendingRoomPins).toEqual([]);
    expect(result.book.pendingRoomStrokes).toEqual([]);
    expect(result.book.lastOwnOperation).toBeNull();
    expect(result.book.lastRoomMapId).toBe('woods');
  });

  it('reconnecting clears pending work but keeps the seen ids and reports what the selection may hold', () => {
    let book = reconcileRoomState(emptyPendingBook(), roomState({ manualPins: [pin('a')] }), 'initial').book;
    book = pinCreateSent(book, pin('p'), 'pin-1');
    book = strokeCreateSent(book, stroke('s'), 'stroke-1');
    const cleared = clearForReconnect(book);
    expect(cleared.book.pendingRoomPins).toEqual([]);
    expect(cleared.book.seenPinIds.has('a')).toBe(true);
    expect(cleared.book.lastRoomMapId).toBe('customs');
    expect([...cleared.ownCreatedPinIds]).toEqual(['p']);
    expect([...cleared.pendingStrokeIds]).toEqual(['s']);
  });

  it('reports new shared tasks once', () => {
    const book = initial();
    const withTask = roomState({ sharedTasks: [{ taskId: 't1', contributors: ['m1'] }] });
    const first = reconcileRoomState(book, withTask, 'update');
    expect(first.newSharedTaskIds).toEqual(['t1']);
    expect(reconcileRoomState(first.book, withTask, 'update').newSharedTaskIds).toEqual([]);
  });

  it('forgets the create of a pin whose deletion is pending, before the deletion is confirmed', () => {
    let book = pinCreateSent(initial(), pin('p'), 'pin-1');
    book = pinDeleteSent(book, 'p');
    const result = reconcileRoomState(book, roomState({ manualPins: [pin('other')] }), 'update');
    expect([...result.book.pendingPinCreates]).toEqual([]);
    expect(result.book.pinsPendingDelete.size).toBe(0);
    expect(result.arrivedPins.map((p) => p.pinId)).toEqual(['other']);
  });

  it('a map change in the same state as a confirmation clears first, so nothing is reconciled or rippled', () => {
    let book = pinCreateSent(initial(), pin('own'), 'pin-1');
    book = pinDeleteSent(book, 'gone');
    const moved = roomState({ manualPins: [pin('own', { mapId: 'woods' })] });
    moved.metadata = { ...moved.metadata, mapId: 'woods' };
    const result = reconcileRoomState(book, moved, 'update');
    expect(result.mapChanged).toBe(true);
    expect(result.book.pinsPendingDelete.size).toBe(0);
    expect(result.book.ownCreatedPinIds.size).toBe(0);
    // The own pin's create bookkeeping went with the map change, so it now counts as an arrival.
    expect(result.arrivedPins.map((p) => p.pinId)).toEqual(['own']);
  });

  it('a pending list that loses nothing keeps its identity', () => {
    const book = pinCreateSent(initial(), pin('p'), 'pin-1');
    const result = reconcileRoomState(book, roomState(), 'update');
    expect(result.book.pendingRoomPins).toBe(book.pendingRoomPins);
  });
});
