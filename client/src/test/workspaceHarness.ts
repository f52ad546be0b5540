// A workspace as the root composes it, for tests of the source and the panels fed by it.
import { act, renderHook } from '@testing-library/react';
import { packagedIndex } from './packagedIndex';
import { defaultPreferences, type LocalPreferences } from '../preferences/preferences';
import { roomState } from './roomFixtures';
import { envelope, FakeClock, FakeSocket } from './roomTestDoubles';
import { useRoomSession } from '../room/session/useRoomSession';
import type { RoomState } from '../room/types';
import { newSoundQueue } from '../sounds/sounds';
import { createManualTaskRecord } from '../tasks/taskRecords';
import { localTaskMarkers } from '../tasks/taskMarkers';
import { useDataInForce } from '../workspace/useDataInForce';
import { useMapWorkspace } from '../workspace/useMapWorkspace';
import { useSelection } from '../workspace/useSelection';
import { useWorkspaceSource } from '../workspace/useWorkspaceSource';
import { useWorkspaceView } from '../workspace/useWorkspaceView';

export const TASK = '781d67ef1a8cff8dfa2b95e5';
export const revisions = {
  mapDataRevision: packagedIndex.mapDataRevision,
  taskDataRevision: packagedIndex.taskDataRevision,
};
export const preferences: LocalPreferences = {
  ...defaultPreferences,
  language: 'en',
  displayName: 'Ann',
  color: '#aa0000',
  defaultMode: 'pvp-season',
  selectedMapId: 'customs',
  seEnabled: false,
};
export const storedPosition = {
  eventKey: 'shot-1',
  mapId: 'customs',
  coordinate: { x: 30, y: 40, z: 0 },
  direction: { x: 0, z: 1, yawDegrees: 90 },
  updatedAt: '2026-12-16T03:00:00.000Z',
};

/** One workspace as the root composes it, LOCAL or joined to a Room with the given state. */
export function workspace(
  kind: 'local' | 'room',
  state: RoomState = roomState({ metadata: { ...roomState().metadata, ...revisions } }),
  capturedEventKey: string | null = null,
) {
  const sounds = {
    preferences: { current: preferences },
    queue: { current: newSoundQueue() },
    context: { current: null },
  };
  const records = [createManualTaskRecord(TASK)];
  const hook = renderHook(() => {
    const pick = useSelection();
    const room = useRoomSession({
      platform: 'browser',
      preferences,
      updatePreferences: () => {},
      updateRequired: () => false,
      memberLabel: 'Member',
      selectionRef: pick.selectionRef,
      onDialogIntent: () => {},
      onSelectionIntent: pick.applyRoomIntent,
      sounds,
      environment: { WebSocket: FakeSocket, clock: new FakeClock() },
      baseUrl: 'http://127.0.0.1:9000',
    });
    const inForce = useDataInForce(
      room.roomState,
      room.roomDataIndex,
      preferences.selectedMapId,
      preferences.defaultMode,
      0,
    );
    const view = useWorkspaceView({ preferences, ...inForce, pick });
    const local = useMapWorkspace({ preferences, updatePreferences: () => {}, ...inForce, sounds, pick, view });
    const tasksOfMode = inForce.index.tasks.filter((task) => task.modes.includes(inForce.mode));
    const own = localTaskMarkers(records, 'Ann', {
      tasksOfMode,
      mapId: inForce.manifest.id,
      mode: inForce.mode,
      language: 'en',
      attentionTaskIds: new Set(),
      selection: null,
    });
    const source = useWorkspaceSource({
      preferences,
      inForce,
      room,
      local,
      view,
      pick,
      localTaskMarkers: own,
      attentionTaskIds: new Set(),
      lastSelfPosition: storedPosition,
      ownArrivalTimes: {},
      sharing: { capturedEventKey, arrivalTimes: {} },
      confirmRoomMapChange: () => true,
    });
    return { source, pick, room, local, view };
  });
  let socket: FakeSocket | null = null;
  if (kind === 'room') {
    act(() =>
      hook.result.current.room.connectRoom('ROOM1', state.metadata, { kind: 'invite', inviteCode: 'INV1' }, 'invite'),
    );
    socket = FakeSocket.latest();
    act(() => {
      socket!.accept();
      socket!.deliver(envelope('room.join.accepted', { state, memberId: 'm1' }));
    });
  }
  return { result: hook.result, socket };
}
