import { describe, expect, it } from 'vitest';
import type { TaskDefinition } from '../../data/types';
import { copyFor } from '../../text/copy';
import { chatReferenceTarget, pinReference, taskReference } from './chatReferences';

const task = (
  taskId: string,
  modes: TaskDefinition['modes'],
  locations: [mapId: string, x: number, modes: TaskDefinition['modes']][],
): TaskDefinition => ({
  taskId,
  displayName: { ja: '配達', en: 'Delivery' },
  references: {} as TaskDefinition['references'],
  modes,
  locations: locations.map(([mapId, x, locationModes], n) => ({
    locationId: `${taskId}-${n}`,
    mapId,
    coordinate: { x, y: 7, z: 0 },
    objectiveLabel: '',
    modes: locationModes,
  })),
});

const scope = {
  pins: [
    {
      pinId: 'p1',
      mapId: 'customs',
      type: 'enemy',
      coordinate: { x: 3, y: 4, z: 0, floorId: 'f2' },
      ownerDisplayName: 'Bo',
    },
    { pinId: 'p2', mapId: 'woods', type: 'pin', coordinate: { x: 1, y: 1 } },
  ],
  tasks: [
    // The first location is on another map, the second of another mode: the third is the one.
    task(
      't1',
      ['pve', 'pvp'],
      [
        ['woods', 1, ['pve']],
        ['customs', 2, ['pvp']],
        ['customs', 9, ['pve']],
      ],
    ),
    task('t2', ['pve'], [['woods', 5, ['pve']]]),
    task('t3', ['pvp'], [['customs', 5, ['pvp']]]),
  ],
  mode: 'pve' as const,
  mapId: 'customs',
};

describe('opening a message reference', () => {
  it.each([
    [
      'a pin on the map',
      { kind: 'manual-pin', objectId: 'p1', mapId: 'customs', label: 'x' },
      { kind: 'select', selection: { kind: 'manual-pin', id: 'p1' }, coordinate: { x: 3, y: 4, z: 0, floorId: 'f2' } },
    ],
    [
      'a pin on another map',
      { kind: 'manual-pin', objectId: 'p2', mapId: 'woods', label: 'x' },
      { kind: 'feedback', text: 'This Pin is on another Map' },
    ],
    [
      'a pin that is gone',
      { kind: 'manual-pin', objectId: 'gone', mapId: 'customs', label: 'x' },
      { kind: 'feedback', text: 'Pin does not exist' },
    ],
    [
      'a task with a location here for the mode',
      { kind: 'task', objectId: 't1', label: 'x' },
      { kind: 'select', selection: { kind: 'task', id: 't1' }, coordinate: { x: 9, y: 7, z: 0 } },
    ],
    [
      'a task only on another map',
      { kind: 'task', objectId: 't2', label: 'x' },
      { kind: 'feedback', text: 'Task data unavailable' },
    ],
    [
      'a task of another mode',
      { kind: 'task', objectId: 't3', label: 'x' },
      { kind: 'feedback', text: 'Task data unavailable' },
    ],
    [
      'an unknown task',
      { kind: 'task', objectId: 't9', label: 'x' },
      { kind: 'feedback', text: 'Task data unavailable' },
    ],
  ] as const)('%s', (_name, reference, expected) => {
    expect(chatReferenceTarget(reference, scope, copyFor('en'), 'en')).toEqual(expected);
  });

  it('says in Japanese that a pin is on another map', () => {
    expect(
      chatReferenceTarget(
        { kind: 'manual-pin', objectId: 'p2', mapId: 'woods', label: 'x' },
        scope,
        copyFor('ja'),
        'ja',
      ),
    ).toEqual({
      kind: 'feedback',
      text: '別のMapにあるPinです',
    });
  });
});

describe('starting a reference', () => {
  const copy = copyFor('en');

  it('labels a pin with its owner, else the own name, and the pin type', () => {
    expect(pinReference('p1', scope.pins, 'Ann', copy)).toEqual({
      kind: 'reference',
      reference: { kind: 'manual-pin', objectId: 'p1', mapId: 'customs', label: 'Bo · enemy' },
    });
    expect(pinReference('p2', scope.pins, 'Ann', copy)).toMatchObject({
      reference: { label: 'Ann · pin', mapId: 'woods' },
    });
    expect(pinReference('gone', scope.pins, 'Ann', copy)).toEqual({ kind: 'feedback', text: 'Pin does not exist' });
  });

  it('labels a task of the current mode with its name in the UI language', () => {
    expect(taskReference('t2', scope.tasks, 'pve', 'customs', copyFor('ja'), 'ja')).toEqual({
      kind: 'reference',
      reference: { kind: 'task', objectId: 't2', mapId: 'customs', label: '配達' },
    });
    expect(taskReference('t2', scope.tasks, 'pvp', 'customs', copy, 'en')).toEqual({
      kind: 'feedback',
      text: 'Task data unavailable',
    });
  });
});
