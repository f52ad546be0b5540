// What the selection panel shows for the selection, looked up in the workspace source.
import type { SelectionTarget, SelfPositionView, TaskMarker } from '../map/mapTypes';

/** The marker picked on the map, else the task's first on the floor in force, else its first at all. */
export function selectedTaskMarkerOf(
  markers: readonly TaskMarker[],
  selection: SelectionTarget | null,
  floorId: string,
): TaskMarker | null {
  if (selection?.kind !== 'task') return null;
  const exact =
    selection.markerId !== undefined ? markers.find((marker) => marker.markerId === selection.markerId) : undefined;
  if (exact) return exact;
  const ofTask = markers.filter((marker) => marker.taskId === selection.id);
  const onFloor = ofTask.find(
    (marker) => marker.coordinate.floorId === undefined || marker.coordinate.floorId === floorId,
  );
  return onFloor ?? ofTask[0] ?? null;
}

export function selectedPositionOf(
  positions: readonly SelfPositionView[],
  selection: SelectionTarget | null,
): SelfPositionView | null {
  if (selection?.kind !== 'self-position') return null;
  return positions.find((position) => position.memberId === selection.id) ?? null;
}
