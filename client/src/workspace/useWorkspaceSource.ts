// Builds the workspace source in force: LOCAL from the map workspace and the user's own
// records, Room from the session's state. Lists handed on keep their identity across
// unrelated renders, so the map does not rebuild its markers for a chat draft.
import { useCallback, useMemo } from 'react';
import type { DataIndex, GameMode, MapManifest } from '../data/types';
import { ownPositionView } from '../scanner/watchScans';
import type { MapPoint, SelfPositionView, TaskMarker } from '../map/mapTypes';
import type { LocalPreferences } from '../preferences/preferences';
import { memberDisplayNames } from '../room/roomStateMerge';
import type { RoomSession } from '../room/session/useRoomSession';
import { sameSelfPosition, type ScreenshotPositionLike } from '../room/sharing/selfPositionSharing';
import type { SelfPositionSharing } from '../room/sharing/useSelfPositionSharing';
import { roomTaskMarkers } from '../tasks/taskMarkers';
import { visibleSharedTasks } from '../tasks/taskRecords';
import type { MapWorkspace } from './useMapWorkspace';
import type { WorkspaceView } from './useWorkspaceView';
import type { SelectionInForce } from './useSelection';
import {
  localWorkspaceSource,
  roomSelfPositionViews,
  roomWorkspaceSource,
  type WorkspaceParts,
  type WorkspaceSource,
} from './workspaceSource';

export interface DataInForce {
  readonly index: DataIndex;
  readonly manifest: MapManifest;
  readonly mode: GameMode;
}

export interface WorkspaceSourceInput {
  readonly preferences: LocalPreferences;
  readonly inForce: DataInForce;
  readonly room: RoomSession;
  readonly local: MapWorkspace;
  /** The floor in force, on which Room operations put new objects as LOCAL ones do. */
  readonly view: Pick<WorkspaceView, 'floorId'>;
  readonly pick: SelectionInForce;
  /** The own active tasks as markers, shown outside a Room. */
  readonly localTaskMarkers: readonly TaskMarker[];
  readonly attentionTaskIds: ReadonlySet<string>;
  /** The stored newest own screenshot position. */
  readonly lastSelfPosition: Readonly<Record<string, unknown>> | null;
  /** Member id ("local" outside a Room) to the time of the own last capture. */
  readonly ownArrivalTimes: Readonly<Record<string, number>>;
  readonly sharing: SelfPositionSharing;
  /** Asks before a Room map change drops the shared pins and strokes. */
  readonly confirmRoomMapChange: () => boolean;
}

const NO_POSITIONS: readonly SelfPositionView[] = Object.freeze([]);

export function useWorkspaceSource(input: WorkspaceSourceInput): WorkspaceSource {
  const { preferences, inForce, room, local, pick, sharing } = input;
  const { index, manifest, mode } = inForce;
  const mapId = manifest.id;
  const state = room.roomState;
  const ownId = room.memberId;
  const language = preferences.language;

  const members = state?.members;
  const memberNames = useMemo(() => memberDisplayNames(members ?? []), [members]);
  const memberColors = useMemo(() => new Map((members ?? []).map((m) => [m.memberId, m.color] as const)), [members]);
  const ownMember = members?.find((m) => m.memberId === ownId);
  const ownName = (ownId !== null && memberNames.get(ownId)) || ownMember?.displayName || preferences.displayName;
  const ownColor = ownMember?.color ?? preferences.color;

  // The own marker: outside a Room whenever the stored position is on this map; in a Room only
  // for the capture made for this Room, with its share status.
  const stored = input.lastSelfPosition;
  const capturedEventKey = sharing.capturedEventKey;
  const ownAuthoritative = state?.selfPositions.find((p) => p.memberId === ownId) ?? null;
  const ownArrival = input.ownArrivalTimes[state === null ? 'local' : (ownId ?? 'local')];
  const sharingEnabled = preferences.shareSelfPosition;
  const outsideRoom = state === null;
  const ownView = useMemo((): SelfPositionView | null => {
    if (outsideRoom) {
      const view = ownPositionView(stored, 'local', preferences.displayName, preferences.color, ownArrival);
      return view !== null && view.mapId === mapId ? view : null;
    }
    if (ownId === null || capturedEventKey === null) return null;
    const view = ownPositionView(stored, ownId, ownName, ownColor, ownArrival);
    if (view === null || view.mapId !== mapId || view.eventKey !== capturedEventKey) return null;
    const shareStatus = !sharingEnabled
      ? 'off'
      : sameSelfPosition(ownAuthoritative, stored as unknown as ScreenshotPositionLike)
        ? 'shared'
        : 'pending';
    return { ...view, shareStatus };
  }, [
    outsideRoom,
    stored,
    preferences.displayName,
    preferences.color,
    ownArrival,
    mapId,
    ownId,
    capturedEventKey,
    ownName,
    ownColor,
    sharingEnabled,
    ownAuthoritative,
  ]);

  const roomPositions = state?.selfPositions;
  const selfPositions = useMemo(() => {
    if (outsideRoom) return ownView === null ? NO_POSITIONS : [ownView];
    return roomSelfPositionViews(roomPositions ?? [], memberColors, memberNames, mapId, ownView, sharing.arrivalTimes);
  }, [outsideRoom, ownView, roomPositions, memberColors, memberNames, mapId, sharing.arrivalTimes]);

  // Room tasks: what the Room shares, less the members whose tasks are hidden.
  const sharedTasks = state?.sharedTasks;
  const tasksOfMode = useMemo(() => index.tasks.filter((task) => task.modes.includes(mode)), [index.tasks, mode]);
  const picked = room.selectedTaskMemberId;
  const pickedColor = picked === null ? undefined : memberColors.get(picked);
  const hidden = room.hiddenTaskMemberIds;
  const selection = pick.selection;
  const roomMarkers = useMemo(() => {
    if (sharedTasks === undefined) return [];
    const visible = visibleSharedTasks(sharedTasks, hidden, ownId ?? '');
    const highlight = picked !== null && pickedColor !== undefined ? { memberId: picked, color: pickedColor } : null;
    return roomTaskMarkers(visible, memberNames, highlight, {
      tasksOfMode,
      mapId,
      mode,
      language,
      attentionTaskIds: input.attentionTaskIds,
      selection,
    });
  }, [
    sharedTasks,
    hidden,
    ownId,
    picked,
    pickedColor,
    memberNames,
    tasksOfMode,
    mapId,
    mode,
    language,
    input.attentionTaskIds,
    selection,
  ]);

  // Room operations put new objects on the floor in force, like LOCAL ones.
  const floorId = input.view.floorId;
  const { placePin: roomPlacePin, drawStroke: roomDrawStroke } = room;
  const placeRoomPin = useCallback(
    (point: MapPoint, type: string) => roomPlacePin(point, type, floorId),
    [roomPlacePin, floorId],
  );
  const drawRoomStroke = useCallback(
    (points: readonly MapPoint[]) => roomDrawStroke(points, floorId),
    [roomDrawStroke, floorId],
  );
  const { disarmTool } = pick;
  const roomMapId = state?.metadata.mapId;
  const isLeader = room.isLeader;
  const client = room.client;
  const { confirmRoomMapChange } = input;
  // The view follows the next state; the shared pins and strokes go with the old map.
  const changeRoomMap = useCallback(
    (next: string) => {
      disarmTool();
      if (isLeader && next !== roomMapId && confirmRoomMapChange()) client.current?.updateRoom({ mapId: next });
    },
    [disarmTool, isLeader, roomMapId, confirmRoomMapChange, client],
  );

  const common = {
    index,
    manifest,
    mode,
    // Outside a Room nobody else is named, so these are the preferences' own.
    ownName,
    ownColor,
    selfPositions,
    taskMarkers: state === null ? input.localTaskMarkers : roomMarkers,
  };
  if (state === null) {
    return localWorkspaceSource({
      ...common,
      ...sameNamed(local),
      pins: local.objects.pins,
      strokes: local.objects.strokes,
      canUndo: local.canUndo,
      placePin: local.placePin,
      drawStroke: local.drawStroke,
      changeMap: local.changeMap,
    });
  }
  return roomWorkspaceSource(
    {
      ...common,
      ...sameNamed(room),
      // Room objects all lie on the Room's map; a map change removes them.
      pins: room.pinsOnMap,
      strokes: room.strokesOnMap,
      // The server keeps the Room's undo history.
      canUndo: true,
      placePin: placeRoomPin,
      drawStroke: drawRoomStroke,
      changeMap: changeRoomMap,
    },
    { state, ownMemberId: ownId, isLeader, memberNames },
  );
}

/** What both sides hold under the source's own names, taken over as they are. */
const SAME_NAMED = [
  'pinsOnMap',
  'strokesOnMap',
  'ripplePinIds',
  'hasOwnObjects',
  'operationNotice',
  'removePin',
  'removeStroke',
  'deleteSelection',
  'deleteInRange',
  'undoLastOperation',
  'clearOwnObjects',
  'updatePinMemo',
] as const satisfies readonly (keyof WorkspaceParts)[];

type SameNamed = Pick<WorkspaceParts, (typeof SAME_NAMED)[number]>;

/** A side's same-named members; one it lacks (the LOCAL side has no operation notice) stays absent. */
function sameNamed(side: SameNamed): SameNamed {
  const taken: Partial<Record<keyof SameNamed, unknown>> = {};
  for (const name of SAME_NAMED) if (side[name] !== undefined) taken[name] = side[name];
  return taken as SameNamed;
}
