// The task markers handed to the map view: one per objective location of a tracked task on
// the current map and mode.
import type { Language } from '../preferences/preferences';
import type { GameMode, TaskDefinition } from '../data/types';
import type { SelectionTarget, TaskMarker } from '../map/mapTypes';
import type { SharedTask } from './sharedTask';
import type { TaskRecord } from './taskRecords';

export interface TaskMarkerContext {
  readonly tasksOfMode: readonly TaskDefinition[];
  readonly mapId: string;
  readonly mode: GameMode;
  readonly language: Language;
  readonly attentionTaskIds: ReadonlySet<string>;
  readonly selection: SelectionTarget | null;
}

interface MarkerExtras {
  readonly contributorNames: readonly string[];
  readonly highlighted?: boolean;
  readonly highlightColor?: string;
}

function markersOf(task: TaskDefinition, context: TaskMarkerContext, extras: MarkerExtras, out: TaskMarker[]): void {
  const selectedMarkerId = context.selection?.kind === 'task' ? context.selection.markerId : undefined;
  for (const location of task.locations) {
    if (location.mapId !== context.mapId || !location.modes.includes(context.mode)) continue;
    const markerId = `${task.taskId}:${location.locationId}`;
    out.push({
      markerId,
      taskId: task.taskId,
      coordinate: location.coordinate,
      label: task.displayName[context.language],
      objectiveLabel: location.objectiveLabel,
      attention: context.attentionTaskIds.has(task.taskId),
      primarySelected: selectedMarkerId === markerId,
      ...extras,
    });
  }
}

function definitionsById(tasks: readonly TaskDefinition[]): Map<string, TaskDefinition> {
  return new Map(tasks.map((task) => [task.taskId, task]));
}

/** Outside a Room: the active records in force, each marked with the user's own name. */
export function localTaskMarkers(
  records: readonly TaskRecord[],
  ownName: string,
  context: TaskMarkerContext,
): TaskMarker[] {
  const byId = definitionsById(context.tasksOfMode);
  const contributorNames = [ownName];
  const markers: TaskMarker[] = [];
  for (const record of records) {
    if (record.lifecycle !== 'active') continue;
    const task = byId.get(record.taskId);
    if (task) markersOf(task, context, { contributorNames }, markers);
  }
  return markers;
}

/** Inside a Room: the visible shared tasks, named by contributor, highlighted for the picked member. */
export function roomTaskMarkers(
  shared: readonly SharedTask[],
  memberNames: ReadonlyMap<string, string>,
  picked: { readonly memberId: string; readonly color: string } | null,
  context: TaskMarkerContext,
): TaskMarker[] {
  const byId = definitionsById(context.tasksOfMode);
  const markers: TaskMarker[] = [];
  for (const sharedTask of shared) {
    const task = byId.get(sharedTask.taskId);
    if (!task) continue;
    const contributorNames = sharedTask.contributors.flatMap((memberId) => {
      const name = memberNames.get(memberId);
      return name === undefined ? [] : [name];
    });
    const highlighted = picked !== null && sharedTask.contributors.includes(picked.memberId);
    markersOf(
      task,
      context,
      { contributorNames, highlighted, ...(picked ? { highlightColor: picked.color } : {}) },
      markers,
    );
  }
  return markers;
}
