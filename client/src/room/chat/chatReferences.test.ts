import { expect, it } from 'vitest';
import { copyFor } from '../../foundation/copy';
import { chatReferenceTarget } from './chatReferences';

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
