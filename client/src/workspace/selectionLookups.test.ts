import { describe, expect, it } from 'vitest';
import type { SelectionTarget, SelfPositionView, TaskMarker } from '../map/mapTypes';
import { selectedPositionOf, selectedTaskMarkerOf } from './selectionLookups';

const marker = (markerId: string, taskId: string, floorId?: string): TaskMarker => ({
  markerId,
  taskId,
  coordinate: { x: 0, y: 0, z: 0, ...(floorId ? { floorId } : {}) },
  label: taskId,
  objectiveLabel: markerId,
  contributorNames: [],
  attention: false,
  primarySelected: false,
});
const markers = [
  marker('a:1', 'a', 'basement'),
  marker('a:2', 'a', 'main'),
  marker('a:3', 'a'),
  marker('b:1', 'b', 'basement'),
];

const position = (memberId: string, shareStatus?: SelfPositionView['shareStatus']): SelfPositionView => ({
  memberId,
  mapId: 'customs',
  coordinate: { x: 1, y: 1 },
  direction: { x: 0, z: 1, yawDegrees: 0 },
  updatedAt: '2026-12-16T03:00:00.000Z',
  displayName: memberId,
  color: '#00aa00',
  ...(shareStatus ? { shareStatus } : {}),
});

describe('selection look-ups', () => {
  it.each<[string, SelectionTarget | null, string | null]>([
    ['the marker picked on the map', { kind: 'task', id: 'a', markerId: 'a:3' }, 'a:3'],
    ['the first on the floor in force when picked from the list', { kind: 'task', id: 'a' }, 'a:2'],
    ['the first at all when none is on the floor', { kind: 'task', id: 'b' }, 'b:1'],
    ['none for a task without markers on this map', { kind: 'task', id: 'c' }, null],
    ['none for another selection', { kind: 'manual-pin', id: 'a' }, null],
  ])('task marker: %s', (_name, selection, expected) => {
    expect(selectedTaskMarkerOf(markers, selection, 'main')?.markerId ?? null).toBe(expected);
  });

  it('a position is looked up among the positions of the current map by member id', () => {
    const shown = [position('m2'), position('m1', 'pending')];
    expect(selectedPositionOf(shown, { kind: 'self-position', id: 'm1' })).toMatchObject({
      memberId: 'm1',
      shareStatus: 'pending',
    });
    expect(selectedPositionOf(shown, { kind: 'self-position', id: 'gone' })).toBeNull();
    expect(selectedPositionOf(shown, { kind: 'manual-pin', id: 'm1' })).toBeNull();
  });
});
