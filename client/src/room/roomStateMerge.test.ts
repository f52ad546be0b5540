import { describe, expect, it } from 'vitest';
import { member, pin, roomState } from '../test/roomFixtures';
import { memberDisplayNames, mergeRoomStatePatch, roomPinsInForce } from './roomStateMerge';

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
