import { describe, expect, it } from 'vitest';
import { copyFor } from '../../text/copy';
import { chatReferenceTarget, pinReference, taskReference } from './chatReferences';

const scope = { pins: [{ pinId: 'p1', mapId: 'customs' }, { pinId: 'p2', mapId: 'woods' }], taskIdsOnMap: new Set(['t1']), mapId: 'customs' };

it.each([
  [{ kind: 'manual-pin', objectId: 'p1', mapId: 'customs', label: 'x' }, { kind: 'select', selection: { kind: 'manual-pin', id: 'p1' } }],
  [{ kind: 'manual-pin', objectId: 'p2', mapId: 'woods', label: 'x' }, { kind: 'feedback', text: 'This Pin is on another Map' }],
  [{ kind: 'manual-pin', objectId: 'gone', mapId: 'customs', label: 'x' }, { kind: 'feedback', text: 'Pin does not exist' }],
  [{ kind: 'task', objectId: 't1', label: 'x' }, { kind: 'select', selection: { kind: 'task', id: 't1' } }],
  [{ kind: 'task', objectId: 't2', label: 'x' }, { kind: 'feedback', text: 'Task data unavailable' }],
] as const)('a reference %j leads to %j', (reference, expected) => {
  expect(chatReferenceTarget(reference, scope, copyFor('en'), 'en')).toEqual(expected);
});

describe('starting a reference', () => {
  const copy = copyFor('en');
  const pins = [{ pinId: 'p1', mapId: 'customs', type: 'enemy', ownerMemberId: 'm2' }, { pinId: 'p2', mapId: 'woods', type: 'pin' }];

  it('labels a pin with its owner, else the own name, and the pin type', () => {
    const names = new Map([['m2', 'Bo']]);
    expect(pinReference('p1', pins, names, 'Ann', copy)).toEqual({
      kind: 'reference',
      reference: { kind: 'manual-pin', objectId: 'p1', mapId: 'customs', label: 'Bo · enemy' },
    });
    expect(pinReference('p2', pins, names, 'Ann', copy)).toMatchObject({ reference: { label: 'Ann · pin', mapId: 'woods' } });
    expect(pinReference('gone', pins, names, 'Ann', copy)).toEqual({ kind: 'feedback', text: 'Pin does not exist' });
  });

  it('labels a task of the current mode with its name in the UI language', () => {
    const tasks = [{ taskId: 't1', displayName: { ja: '配達', en: 'Delivery' }, modes: ['pve'] }];
    expect(taskReference('t1', tasks, 'pve', 'customs', copyFor('ja'), 'ja')).toEqual({
      kind: 'reference',
      reference: { kind: 'task', objectId: 't1', mapId: 'customs', label: '配達' },
    });
    expect(taskReference('t1', tasks, 'pvp', 'customs', copy, 'en')).toEqual({ kind: 'feedback', text: 'Task data unavailable' });
  });
});
