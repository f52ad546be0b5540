// One workspace, two sources: what the map stage, the display panel and the header read and
// call, the same whether the objects live on this device or in a Room. The root picks the
// source once; nothing below it asks which one it has.
import type { DataIndex, GameMode, MapManifest } from '../data/types';
import type { ManualPin, MapPoint, SelfPositionView, Stroke, TaskMarker } from '../map/mapTypes';
import type { RoomState, SelfPosition, SharedTask } from '../room/types';

export type WorkspaceKind = 'local' | 'room';

export interface WorkspaceOperations {
  readonly placePin: (point: MapPoint, type: string) => void;
  readonly drawStroke: (points: readonly MapPoint[]) => void;
  readonly removePin: (pinId: string) => void;
  readonly removeStroke: (strokeId: string) => void;
  readonly deleteSelection: () => void;
  readonly deleteInRange: (a: MapPoint, b: MapPoint) => void;
  readonly undoLastOperation: () => void;
  readonly clearOwnObjects: () => void;
  readonly updatePinMemo: (text: string) => void;
  readonly changeMap: (mapId: string) => void;
}

/** What both sources hand over; the builders below add who may edit what. */
export interface WorkspaceParts extends WorkspaceOperations {
  /** The data index, map and mode in force. */
  readonly index: DataIndex;
  readonly manifest: MapManifest;
  readonly mode: GameMode;
  readonly ownName: string;
  readonly ownColor: string;
  /** Pins and strokes in force on every map; chat references look pins up here. */
  readonly pins: readonly ManualPin[];
  readonly strokes: readonly Stroke[];
  readonly pinsOnMap: readonly ManualPin[];
  readonly strokesOnMap: readonly Stroke[];
  readonly ripplePinIds: ReadonlySet<string>;
  readonly canUndo: boolean;
  readonly hasOwnObjects: boolean;
  /** Positions on the current map. */
  readonly selfPositions: readonly SelfPositionView[];
  readonly taskMarkers: readonly TaskMarker[];
  /** Why the last operation on the map was refused or could not be sent; empty for none. */
  readonly operationNotice?: string;
}

export interface WorkspaceSource extends WorkspaceParts {
  readonly kind: WorkspaceKind;
  /** The Room decides the mode; the header shows it read-only. */
  readonly modeFixed: boolean;
  /** Only a Room's leader changes its map. */
  readonly mapLocked: boolean;
  /** Owner member id to the name shown, for pin references. */
  readonly ownerNames: ReadonlyMap<string, string>;
  /** Whether the user may edit this pin's memo. */
  readonly mayEditPin: (pinId: string) => boolean;
  /** Who shares a task, for the task card; nobody outside a Room. */
  readonly taskContributors: (taskId: string) => readonly string[];
}

const NO_NAMES: ReadonlyMap<string, string> = new Map();
const NO_CONTRIBUTORS: readonly string[] = Object.freeze([]);

/** Everything on this device is the user's own. */
export function localWorkspaceSource(parts: WorkspaceParts): WorkspaceSource {
  return {
    ...parts,
    kind: 'local',
    modeFixed: false,
    mapLocked: false,
    ownerNames: NO_NAMES,
    mayEditPin: (pinId) => parts.pins.some((pin) => pin.pinId === pinId),
    taskContributors: () => NO_CONTRIBUTORS,
  };
}

export interface RoomSourceFacts {
  readonly state: RoomState;
  readonly ownMemberId: string | null;
  readonly isLeader: boolean;
  /** Member id to the name shown (repeated names carry a suffix). */
  readonly memberNames: ReadonlyMap<string, string>;
}

/** In a Room a pin's memo belongs to its owner; a pin not yet confirmed is the user's own. */
export function roomPinEditable(
  state: RoomState,
  pins: readonly { readonly pinId: string; readonly ownerMemberId?: string }[],
  ownMemberId: string | null,
  pinId: string,
): boolean {
  if (ownMemberId === null) return false;
  const owner = (state.manualPins.find((pin) => pin.pinId === pinId) ?? pins.find((pin) => pin.pinId === pinId))
    ?.ownerMemberId;
  return owner !== undefined && owner === ownMemberId;
}

/** The contributors' names of one shared task; members who left are skipped, hidden ones kept. */
export function sharedTaskContributors(
  shared: readonly SharedTask[],
  memberNames: ReadonlyMap<string, string>,
  taskId: string,
): string[] {
  const task = shared.find((entry) => entry.taskId === taskId);
  if (!task) return [];
  return task.contributors.flatMap((memberId) => {
    const name = memberNames.get(memberId);
    return name === undefined ? [] : [name];
  });
}

export function roomWorkspaceSource(parts: WorkspaceParts, facts: RoomSourceFacts): WorkspaceSource {
  const { state, ownMemberId, memberNames } = facts;
  return {
    ...parts,
    kind: 'room',
    modeFixed: true,
    mapLocked: !facts.isLeader,
    ownerNames: memberNames,
    mayEditPin: (pinId) => roomPinEditable(state, parts.pins, ownMemberId, pinId),
    taskContributors: (taskId) => sharedTaskContributors(state.sharedTasks, memberNames, taskId),
  };
}

/**
 * The positions a Room shows on the current map: other present members' positions in state
 * order (the own entry dropped when the own marker is drawn), then the own marker.
 */
export function roomSelfPositionViews(
  positions: readonly SelfPosition[],
  presentColors: ReadonlyMap<string, string>,
  memberNames: ReadonlyMap<string, string>,
  mapId: string,
  own: SelfPositionView | null,
  arrivalTimes: Readonly<Record<string, number>>,
): SelfPositionView[] {
  const views: SelfPositionView[] = [];
  for (const position of positions) {
    if (position.mapId !== mapId) continue;
    const color = presentColors.get(position.memberId);
    if (color === undefined) continue;
    if (own !== null && position.memberId === own.memberId) continue;
    const arrivalAt = arrivalTimes[position.memberId];
    views.push({
      memberId: position.memberId,
      mapId: position.mapId,
      coordinate: { ...position.coordinate, z: position.coordinate.z ?? 0 },
      direction: position.direction,
      updatedAt: position.updatedAt,
      displayName: memberNames.get(position.memberId) ?? position.memberId,
      color,
      ...(arrivalAt !== undefined ? { arrivalAt } : {}),
    });
  }
  if (own !== null && own.mapId === mapId) views.push(own);
  return views;
}
