import { describe, expect, it } from 'vitest';
import type { SelfPosition } from '../types';
import {
  decideSelfPositionShare,
  isCapturedAfterBaseline,
  pickChangedRemoteSelfPosition,
  selfPositionSignatures,
  type ScreenshotPositionLike,
  type SelfPositionShareInput,
} from './selfPositionSharing';

const shot: ScreenshotPositionLike = {
  eventKey: 'shot-2',
  mapId: 'customs',
  coordinate: { x: 10, y: 20, z: 1, floorId: 'main' },
  direction: { x: 0, z: 1, yawDegrees: 90 },
  updatedAt: '2026-12-16T03:00:00.000Z',
};
const held: SelfPosition = { memberId: 'me', ...shot };

const input = (patch: Partial<SelfPositionShareInput> = {}): SelfPositionShareInput => ({
  roomId: 'ROOM1',
  roomMapId: 'customs',
  connectionStatus: 'connected',
  sharingEnabled: true,
  captureBaselineKey: 'shot-1',
  capturedEventKey: 'shot-2',
  position: shot,
  authoritative: null,
  attemptedKey: null,
  ...patch,
});

describe('own position sharing', () => {
  it('sends a position captured after the join on the Room map', () => {
    expect(decideSelfPositionShare(input())).toEqual({
      attemptKey: 'ROOM1:shot-2:2026-12-16T03:00:00.000Z',
      payload: { mapId: 'customs', coordinate: shot.coordinate, direction: shot.direction, updatedAt: shot.updatedAt },
    });
  });

  it.each<[string, Partial<SelfPositionShareInput>]>([
    ['while reconnecting', { connectionStatus: 'reconnecting' }],
    ['with sharing off', { sharingEnabled: false }],
    ['for the screenshot from before the join', { captureBaselineKey: 'shot-2' }],
    ['without a capture baseline', { captureBaselineKey: '' }],
    ['for a position on another map than the Room’s', { roomMapId: 'woods' }],
    ['for a position that is not the captured one', { capturedEventKey: 'shot-1' }],
    ['twice for the same screenshot', { attemptedKey: 'ROOM1:shot-2:2026-12-16T03:00:00.000Z' }],
    ['when the Room already holds it', { authoritative: held }],
  ])('sends nothing %s', (_name, patch) => {
    expect(decideSelfPositionShare(input(patch))).toBeNull();
  });

  it('sends again after a reconnection cleared the attempt unless the Room holds a different position', () => {
    expect(
      decideSelfPositionShare(input({ authoritative: { ...held, coordinate: { ...held.coordinate, z: 2 } } })),
    ).not.toBeNull();
  });

  it('captures only a newer screenshot on the Room map', () => {
    expect(isCapturedAfterBaseline(shot, 'customs', 'shot-1')).toBe(true);
    expect(isCapturedAfterBaseline({ ...shot, eventKey: '' }, 'customs', 'shot-1')).toBe(false);
    expect(isCapturedAfterBaseline(shot, null, 'shot-1')).toBe(false);
  });
});

describe('remote moves', () => {
  const other = (memberId: string, updatedAt: string, z?: number): SelfPosition => ({
    memberId,
    mapId: 'customs',
    coordinate: z === undefined ? { x: 1, y: 2 } : { x: 1, y: 2, z },
    direction: { x: 0, z: 1, yawDegrees: 0 },
    updatedAt,
  });

  it('picks the later of two moved members and never the own member', () => {
    const positions = [
      other('b', '2026-12-16T03:00:01Z'),
      other('c', '2026-12-16T03:00:05Z'),
      other('me', '2026-12-16T03:09:00Z'),
    ];
    expect(pickChangedRemoteSelfPosition(new Map(), positions, 'me', true)?.memberId).toBe('c');
    expect(pickChangedRemoteSelfPosition(new Map(), positions, 'me', false)).toBeNull();
  });

  it('among equal times takes the first in state order, and skips unchanged members', () => {
    const positions = [other('b', '2026-12-16T03:00:01Z'), other('c', '2026-12-16T03:00:01Z')];
    expect(pickChangedRemoteSelfPosition(new Map(), positions, 'me', true)?.memberId).toBe('b');
    expect(pickChangedRemoteSelfPosition(selfPositionSignatures(positions), positions, 'me', true)).toBeNull();
  });

  it('a height that was absent and now is 0 counts as a move', () => {
    const before = selfPositionSignatures([other('b', '2026-12-16T03:00:01Z')]);
    expect(pickChangedRemoteSelfPosition(before, [other('b', '2026-12-16T03:00:01Z', 0)], 'me', true)?.memberId).toBe(
      'b',
    );
  });
});
