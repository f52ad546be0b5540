import { describe, expect, it } from 'vitest';
import type { TaskDefinition } from '../data/types';
import { localTaskMarkers, roomTaskMarkers, type TaskMarkerContext } from './taskMarkers';
import { createManualTaskRecord } from './taskRecords';

const task: TaskDefinition = {
  taskId: 't1',
  displayName: { ja: '配達', en: 'Delivery' },
  references: { wikiJaUrl: null, merrowdexUrl: '', wikiEnUrl: '' },
  modes: ['pvp', 'pve'],
  locations: [
    {
      locationId: 'l1',
      mapId: 'customs',
      coordinate: { x: 1, y: 2, z: 0 },
      objectiveLabel: 'Drop the case',
      modes: ['pvp'],
    },
    {
      locationId: 'l2',
      mapId: 'customs',
      coordinate: { x: 3, y: 4, z: 0 },
      objectiveLabel: 'Only in PvE',
      modes: ['pve'],
    },
    { locationId: 'l3', mapId: 'woods', coordinate: { x: 5, y: 6, z: 0 }, objectiveLabel: 'Other map', modes: ['pvp'] },
  ],
};

const context: TaskMarkerContext = {
  tasksOfMode: [task],
  mapId: 'customs',
  mode: 'pvp',
  language: 'en',
  attentionTaskIds: new Set(['t1']),
  selection: { kind: 'task', id: 't1', markerId: 't1:l1' },
};

describe('task markers', () => {
  it('outside a Room: one marker per location of the map and mode, for active records with a definition only', () => {
    const records = [
      createManualTaskRecord('t1'),
      createManualTaskRecord('unknown'),
      { ...createManualTaskRecord('t1'), lifecycle: 'hold' as const },
    ];
    expect(localTaskMarkers(records.slice(0, 2), 'Me', context)).toEqual([
      {
        markerId: 't1:l1',
        taskId: 't1',
        coordinate: { x: 1, y: 2, z: 0 },
        label: 'Delivery',
        objectiveLabel: 'Drop the case',
        contributorNames: ['Me'],
        attention: true,
        primarySelected: true,
      },
    ]);
    expect(localTaskMarkers([records[2]], 'Me', context)).toEqual([]);
  });

  it('inside a Room: contributor names without unknown members, highlighted for the picked member', () => {
    const names = new Map([
      ['m1', 'Ann'],
      ['m2', 'Bo'],
    ]);
    const shared = [
      { taskId: 't1', contributors: ['m1', 'gone', 'm2'] },
      { taskId: 'nope', contributors: ['m1'] },
    ];
    const [marker, ...rest] = roomTaskMarkers(
      shared,
      names,
      { memberId: 'm2', color: '#f00' },
      { ...context, selection: null },
    );
    expect(rest).toEqual([]);
    expect(marker).toMatchObject({
      contributorNames: ['Ann', 'Bo'],
      highlighted: true,
      highlightColor: '#f00',
      primarySelected: false,
    });
    expect(roomTaskMarkers(shared, names, null, context)[0].highlighted).toBe(false);
  });
});
