// Small Room records for tests.
import type { ManualPin, Stroke } from '../map/mapTypes';
import type { RoomMember, RoomState } from '../room/types';

export function member(memberId: string, displayName: string, extra: Partial<RoomMember> = {}): RoomMember {
  return { memberId, displayName, color: '#112233', isLeader: false, isConnected: true, platform: 'browser', ...extra };
}

export function pin(pinId: string, extra: Partial<ManualPin> = {}): ManualPin {
  return {
    pinId,
    mapId: 'customs',
    type: 'pin',
    coordinate: { x: 10, y: 20, z: 0 },
    memo: '',
    createdAt: '2026-01-01T00:00:00.000Z',
    ...extra,
  };
}

export function stroke(strokeId: string, extra: Partial<Stroke> = {}): Stroke {
  return {
    strokeId,
    mapId: 'customs',
    points: [
      { x: 1, y: 1, z: 0 },
      { x: 2, y: 2, z: 0 },
    ],
    createdAt: '2026-01-01T00:00:00.000Z',
    ...extra,
  };
}

export function roomState(extra: Partial<RoomState> = {}): RoomState {
  return {
    metadata: {
      roomId: 'ROOM1',
      inviteCode: 'INV1',
      name: 'Night raid',
      isPublic: false,
      language: 'en',
      mode: 'pve',
      mapId: 'customs',
      maxParticipants: 5,
      mapDataRevision: 'm1',
      taskDataRevision: 't1',
    },
    members: [member('m1', 'Ann', { isLeader: true })],
    chat: [],
    manualPins: [],
    strokes: [],
    sharedTasks: [],
    selfPositions: [],
    ...extra,
  };
}
