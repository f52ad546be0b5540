import { describe, expect, it } from 'vitest';
import { member, pin, roomState, stroke } from '../test/roomFixtures';
import {
  clearForReconnect,
  emptyPendingBook,
  memberDisplayNames,
  mergeRoomStatePatch,
  pinCreateSent,
  pinDeleteSent,
  reconcileRoomState,
  roomPinsInForce,
  strokeCreateSent,
  undoSent,
  withdrawFailedCreate,
} from './stateCopy';

describe('mergeRoomStatePatch', () => {
  it('keeps the held object when nothing differs, even for equal copies', () => {
    const held = roomState();
    const first = mergeRoomStatePatch(held, { members: [member('m2', 'Bob')] });
    expect(first).not.toBe(held);
    const second = mergeRoomStatePatch(first, { members: [member('m2', 'Bob')] });
    expect(second).toBe(first);
    expect(mergeRoomStatePatch(held, { chat: undefined })).toBe(held);
    expect(mergeRoomStatePatch(held, {})).toBe(held);
  });

  it('replaces only the changed keys and keeps the identity of the others', () => {
    const held = roomState({ manualPins: [pin('p1')] });
    const chat = [
      {
        messageId: 'c1',
        memberId: null,
        authorName: 'x',
        text: 'hi',
        createdAt: '2026-01-01T00:00:00Z',
        kind: 'user' as const,
      },
    ];
    const merged = mergeRoomStatePatch(held, { chat });
    expect(merged.chat).toBe(chat);
    for (const key of ['metadata', 'members', 'manualPins', 'strokes', 'sharedTasks', 'selfPositions'] as const) {
      expect(merged[key]).toBe(held[key]);
    }
  });

  it('counts key order as a difference', () => {
    const held = roomState({ manualPins: [pin('p1')] });
    const { pinId, ...rest } = held.manualPins[0];
    const reordered = [{ ...rest, pinId }];
    const merged = mergeRoomStatePatch(held, { manualPins: reordered });
    expect(merged).not.toBe(held);
  });
});

describe('memberDisplayNames', () => {
  it('numbers repeated names in member order with full-width parentheses', () => {
    const names = memberDisplayNames([member('a', 'Ann'), member('b', 'Bob'), member('c', 'Ann'), member('d', 'Ann')]);
    expect([...names.entries()]).toEqual([
      ['a', 'Ann'],
      ['b', 'Bob'],
      ['c', 'Ann（1）'],
      ['d', 'Ann（2）'],
    ]);
  });

  it('counts names that only differ by hidden controls as repeated, keeping each name as sent', () => {
    const names = memberDisplayNames([member('a', 'Ann'), member('b', '\u202EAnn'), member('c', 'A\u200Bnn')]);
    expect([...names.values()]).toEqual(['Ann', '\u202EAnn（1）', 'A\u200Bnn（2）']);
  });
});

describe('roomPinsInForce', () => {
  it('decorates state pins with listed names and appends pending pins the state lacks', () => {
    const state = roomState({
      members: [member('m1', 'Ann', { color: '#aa0000' }), member('m2', 'Ann', { color: '#00bb00' })],
      manualPins: [pin('p1', { ownerMemberId: 'm2', ownerDisplayName: 'old' }), pin('p2', { ownerMemberId: 'gone' })],
    });
    const shown = roomPinsInForce(state, [pin('p1'), pin('p3')], { memberLabel: 'Member', ownColor: '#ffffff' });
    expect(shown.map((p) => [p.pinId, p.ownerDisplayName, p.ownerColor])).toEqual([
      ['p1', 'Ann（1）', '#00bb00'],
      ['p2', 'Member', '#ffffff'],
      ['p3', undefined, undefined],
    ]);
  });
});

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
