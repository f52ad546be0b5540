import { act } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { packagedIndex } from '../test/packagedIndex';
import type { GameMode } from '../data/types';
import { member, pin, roomState } from '../test/roomFixtures';
import { FakeSocket } from '../test/roomTestDoubles';
import { revisions, storedPosition, TASK, workspace } from '../test/workspaceHarness';
import { roomPinEditable, roomSelfPositionViews, sharedTaskContributors } from './workspaceSource';

beforeEach(() => FakeSocket.reset());

describe('the two workspace sources', () => {
  it.each(['local', 'room'] as const)(
    '%s: a placed pin is on the map, selected and editable by its owner; deleting it removes it',
    (kind) => {
      const { result } = workspace(kind);
      act(() => result.current.source.placePin({ x: 5, y: 6, z: 0 }, 'caution'));
      const [placed] = result.current.source.pinsOnMap;
      expect(placed).toMatchObject({ mapId: 'customs', type: 'caution', coordinate: { x: 5, y: 6 } });
      expect(result.current.pick.selection).toEqual({ kind: 'manual-pin', id: placed.pinId });
      expect(result.current.source.mayEditPin(placed.pinId)).toBe(true);
      expect(result.current.source.hasOwnObjects).toBe(true);
      act(() => result.current.source.deleteSelection());
      expect(result.current.source.pinsOnMap).toEqual([]);
      expect(result.current.pick.selection).toBeNull();
    },
  );

  it.each<[string, 'local' | 'room', GameMode, boolean, boolean]>([
    ['LOCAL follows the default mode and lets it change', 'local', 'pvp-season', false, false],
    ['a Room fixes its own mode; a member who is not the leader may not change the map', 'room', 'pve', true, true],
  ])('%s', (_name, kind, mode, modeFixed, mapLocked) => {
    const state = roomState({
      metadata: { ...roomState().metadata, ...revisions },
      members: [member('m0', 'Lead', { isLeader: true }), member('m1', 'Ann')],
    });
    const { result } = workspace(kind, state);
    expect(result.current.source).toMatchObject({ kind, mode, modeFixed, mapLocked });
    expect(result.current.source.index.tasks.length).toBeGreaterThan(0);
  });

  it('a Room with other data revisions shows the reduced index; LOCAL keeps the full one', () => {
    const { result: room } = workspace('room', roomState());
    expect(room.current.source.index.tasks).toEqual([]);
    expect(room.current.source.taskMarkers).toEqual([]);
    const { result: local } = workspace('local');
    expect(local.current.source.index).toBe(packagedIndex);
  });

  it.each<[string, 'local' | 'room', string[]]>([
    ['LOCAL shows the own active tasks under the own name', 'local', ['Ann']],
    ['a Room shows what its members share, under their names', 'room', ['Ann', 'Bo']],
  ])('%s', (_name, kind, names) => {
    const state = roomState({
      metadata: { ...roomState().metadata, ...revisions, mode: 'pvp-season' },
      members: [member('m1', 'Ann', { isLeader: true }), member('m2', 'Bo', { color: '#00aa00' })],
      sharedTasks: [{ taskId: TASK, contributors: ['m1', 'm2'] }],
    });
    const { result } = workspace(kind, state);
    const markers = result.current.source.taskMarkers;
    expect(markers.length).toBeGreaterThan(0);
    expect(new Set(markers.map((m) => m.taskId))).toEqual(new Set([TASK]));
    expect(markers[0].contributorNames).toEqual(names);
    expect(result.current.source.taskContributors(TASK)).toEqual(kind === 'room' ? names : []);
  });

  it('in a Room, hiding a member drops their contributions, picking one highlights in their colour', () => {
    const state = roomState({
      metadata: { ...roomState().metadata, ...revisions },
      members: [member('m1', 'Ann', { isLeader: true }), member('m2', 'Bo', { color: '#00aa00' })],
      sharedTasks: [{ taskId: TASK, contributors: ['m2'] }],
    });
    const { result } = workspace('room', state);
    act(() => result.current.room.selectTaskMember('m2'));
    expect(result.current.source.taskMarkers[0]).toMatchObject({ highlighted: true, highlightColor: '#00aa00' });
    act(() => result.current.pick.setSelection({ kind: 'task', id: TASK }));
    act(() => result.current.room.toggleMemberTasks('m2'));
    expect(result.current.source.taskMarkers).toEqual([]);
    expect(result.current.pick.selection).toBeNull();
    // Hidden members still count as contributors in the task card.
    expect(result.current.source.taskContributors(TASK)).toEqual(['Bo']);
  });

  it.each<[string, 'local' | 'room', string[]]>([
    ['LOCAL shows the stored own position', 'local', ['local']],
    ['a Room shows other members and hides an own position captured before the join', 'room', ['m2']],
  ])('%s', (_name, kind, memberIds) => {
    const state = roomState({
      metadata: { ...roomState().metadata, ...revisions },
      members: [member('m1', 'Ann', { isLeader: true }), member('m2', 'Bo', { color: '#00aa00' })],
      selfPositions: [
        {
          memberId: 'm2',
          mapId: 'customs',
          coordinate: { x: 1, y: 2 },
          direction: { x: 0, z: 1, yawDegrees: 0 },
          updatedAt: storedPosition.updatedAt,
        },
      ],
    });
    const { result } = workspace(kind, state);
    expect(result.current.source.selfPositions.map((p) => p.memberId)).toEqual(memberIds);
  });
});

describe('Room rules', () => {
  const state = roomState({
    members: [member('m1', 'Ann'), member('m2', 'Bo', { color: '#00aa00' }), member('m3', 'Bo')],
    manualPins: [pin('mine', { ownerMemberId: 'm1' }), pin('theirs', { ownerMemberId: 'm2' }), pin('orphan')],
    sharedTasks: [{ taskId: TASK, contributors: ['m2', 'gone', 'm3'] }],
  });
  const names = new Map([
    ['m1', 'Ann'],
    ['m2', 'Bo'],
    ['m3', 'Bo（1）'],
  ]);

  it.each<[string, string, string | null, boolean]>([
    ['the own pin', 'mine', 'm1', true],
    ['another member’s pin', 'theirs', 'm1', false],
    ['a pin without an owner', 'orphan', 'm1', false],
    ['an own pin not yet confirmed', 'pending', 'm1', true],
    ['any pin before the member id is known', 'mine', null, false],
  ])('memo of %s editable: %s', (_name, pinId, own, editable) => {
    expect(roomPinEditable(state, [pin('pending', { ownerMemberId: 'm1' })], own, pinId)).toBe(editable);
  });

  it('contributors are named as shown in the Room, members who left skipped', () => {
    expect(sharedTaskContributors(state.sharedTasks, names, TASK)).toEqual(['Bo', 'Bo（1）']);
    expect(sharedTaskContributors(state.sharedTasks, names, 'other')).toEqual([]);
  });

  it('positions: present members on the map in their colour, the own marker last in place of the own entry', () => {
    const at = (memberId: string, mapId = 'customs') => ({
      memberId,
      mapId,
      coordinate: { x: 1, y: 2 },
      direction: { x: 0, z: 1, yawDegrees: 0 },
      updatedAt: storedPosition.updatedAt,
    });
    const colors = new Map([
      ['m1', '#aa0000'],
      ['m2', '#00aa00'],
    ]);
    const own = {
      ...at('m1'),
      coordinate: { x: 9, y: 9, z: 0 },
      displayName: 'Ann',
      color: '#aa0000',
      shareStatus: 'shared' as const,
    };
    const views = roomSelfPositionViews(
      [at('m1'), at('m2'), at('gone'), at('m2', 'woods')],
      colors,
      names,
      'customs',
      own,
      { m2: 1234 },
    );
    expect(views.map((v) => [v.memberId, v.color, v.displayName, v.arrivalAt])).toEqual([
      ['m2', '#00aa00', 'Bo', 1234],
      ['m1', '#aa0000', 'Ann', undefined],
    ]);
    expect(views[0].coordinate).toEqual({ x: 1, y: 2, z: 0 });
    // Without an own marker the Room's own entry is shown as it stands.
    expect(roomSelfPositionViews([at('m1')], colors, names, 'customs', null, {}).map((v) => v.memberId)).toEqual([
      'm1',
    ]);
  });
});
