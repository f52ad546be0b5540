import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { SelectionTarget } from '../../map/mapTypes';
import type { RoomClient } from '../roomClient';
import { member, roomState } from '../../test/roomFixtures';
import type { RoomState, SelfPosition } from '../types';
import { useSelfPositionSharing, type SelfPositionSharingInput } from './useSelfPositionSharing';

const shot = (n: number, mapId = 'customs') => ({
  eventKey: `shot-${n}`,
  mapId,
  coordinate: { x: n, y: n, z: 0 },
  direction: { x: 0, z: 1, yawDegrees: n },
  updatedAt: `2026-12-16T03:00:0${n}.000Z`,
});
const other = (memberId: string, x: number): SelfPosition => ({
  memberId,
  mapId: 'customs',
  coordinate: { x, y: 1 },
  direction: { x: 0, z: 1, yawDegrees: 0 },
  updatedAt: `2026-12-16T03:00:0${x}.000Z`,
});

function setup() {
  const sent: unknown[] = [];
  const client = {
    updateSelfPosition: (payload: unknown) => {
      sent.push(['update', payload]);
      return true;
    },
    clearSelfPosition: () => {
      sent.push(['clear']);
      return true;
    },
  } as unknown as RoomClient;
  const selected: SelectionTarget[] = [];
  let moves = 0;
  let props: SelfPositionSharingInput = {
    client: { current: client },
    roomState: null,
    memberId: null,
    status: 'closed',
    lastSelfPosition: shot(1),
    screenshotBaselineKey: 'shot-1',
    sharingEnabled: true,
    autoSelectRemote: true,
    selectRemote: (selection) => selected.push(selection),
    onRemoteMove: () => {
      moves += 1;
    },
    now: () => 5_000,
  };
  const hook = renderHook((p: SelfPositionSharingInput) => useSelfPositionSharing(p), { initialProps: props });
  const update = (patch: Partial<SelfPositionSharingInput>) => {
    props = { ...props, ...patch };
    act(() => hook.rerender(props));
  };
  const state = (patch: Partial<RoomState> = {}) =>
    roomState({ members: [member('m1', 'Ann'), member('m2', 'Bo')], ...patch });
  const join = (patch: Partial<RoomState> = {}) =>
    update({ roomState: state(patch), memberId: 'm1', status: 'connected' });
  return { hook, sent, selected, update, join, state, moves: () => moves };
}

describe('own position in a Room', () => {
  it('shares only a screenshot newer than the join, once, and again after a reconnection', () => {
    const { hook, sent, update, join, state } = setup();
    join();
    expect(hook.result.current.capturedEventKey).toBeNull();
    expect(sent).toEqual([]);
    update({ lastSelfPosition: shot(2), screenshotBaselineKey: 'shot-2' });
    expect(hook.result.current.capturedEventKey).toBe('shot-2');
    expect(sent).toEqual([
      [
        'update',
        {
          mapId: 'customs',
          coordinate: shot(2).coordinate,
          direction: shot(2).direction,
          updatedAt: shot(2).updatedAt,
        },
      ],
    ]);
    update({ roomState: state({ chat: [] }) });
    expect(sent).toHaveLength(1);
    update({ status: 'reconnecting' });
    update({ status: 'connected' });
    expect(sent).toHaveLength(2);
    // Once the Room holds it, nothing more is sent.
    update({ roomState: state({ selfPositions: [{ memberId: 'm1', ...shot(2) }] }), status: 'reconnecting' });
    update({ status: 'connected' });
    expect(sent).toHaveLength(2);
  });

  it('a position read for another map is not captured; a Room map change withdraws the position and starts over', () => {
    const { hook, sent, update, join, state } = setup();
    join();
    update({ lastSelfPosition: shot(2, 'woods') });
    expect(hook.result.current.capturedEventKey).toBeNull();
    update({ lastSelfPosition: shot(3) });
    expect(hook.result.current.capturedEventKey).toBe('shot-3');
    sent.length = 0;
    update({
      roomState: state({ metadata: { ...state().metadata, mapId: 'woods' } }),
      screenshotBaselineKey: 'shot-3',
    });
    expect(hook.result.current.capturedEventKey).toBeNull();
    expect(sent).toEqual([['clear']]);
  });

  it('sharing switched off sends one clear; a user without a stored baseline takes the first one scanned', () => {
    const { hook, sent, update, join } = setup();
    update({ screenshotBaselineKey: '', sharingEnabled: false });
    join();
    expect(sent).toEqual([['clear']]);
    update({ lastSelfPosition: shot(2) });
    expect(hook.result.current.capturedEventKey).toBeNull();
    update({ screenshotBaselineKey: 'shot-2' });
    update({ lastSelfPosition: shot(3) });
    expect(hook.result.current.capturedEventKey).toBe('shot-3');
    expect(sent).toEqual([['clear']]);
    update({ sharingEnabled: true });
    expect(sent).toHaveLength(2);
  });
});

describe('other members’ moves', () => {
  it('mark arrival times, sound once and select the latest, never on the first state or a map change', () => {
    const { hook, selected, update, join, state, moves } = setup();
    join({ selfPositions: [other('m2', 1)] });
    expect(hook.result.current.arrivalTimes).toEqual({});
    update({ roomState: state({ selfPositions: [other('m2', 2), { memberId: 'm1', ...shot(1) }] }) });
    expect(hook.result.current.arrivalTimes).toEqual({ m2: 5_000 });
    expect(moves()).toBe(1);
    expect(selected).toEqual([{ kind: 'self-position', id: 'm2' }]);
    update({
      roomState: state({
        metadata: { ...state().metadata, mapId: 'woods' },
        selfPositions: [{ ...other('m2', 3), mapId: 'woods' }],
      }),
    });
    expect(moves()).toBe(1);
  });
});
