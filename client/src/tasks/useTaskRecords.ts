// Task state: the records in force for the mode, the attention marks and the task markers of the
// current map. The records are stored elsewhere (the scanner's state on this device) and handed in.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { Language } from '../preferences/preferences';
import type { DataIndex, GameMode } from '../data/types';
import type { SelectionTarget, TaskMarker } from '../map/mapTypes';
import { localTaskMarkers } from './taskMarkers';
import {
  NO_TASK_RECORDS,
  mergeTaskRecords,
  tasksForMapAndMode,
  transitionTaskRecords,
  type ModeTaskRecords,
  type TaskAction,
  type TaskRecord,
  type TaskRecordStore,
} from './taskRecords';

export const TASK_ATTENTION_MS = 2200;

export interface TaskRecordsInputs {
  /** The stored records of the mode as this render holds them. */
  readonly stored: ModeTaskRecords;
  readonly store: TaskRecordStore;
  readonly index: DataIndex;
  readonly mapId: string;
  readonly mode: GameMode;
  readonly language: Language;
  readonly ownName: string;
  readonly selection: SelectionTarget | null;
  readonly floorId: string;
  readonly disarmTool: () => void;
}

function lifecycleIn(records: readonly TaskRecord[], taskId: string) {
  return records.find((record) => record.taskId === taskId)?.lifecycle ?? null;
}

export function useTaskRecords(inputs: TaskRecordsInputs) {
  const { stored, store, index, mapId, mode, language, ownName, selection, floorId, disarmTool } = inputs;
  const latestMode = useRef(mode);
  latestMode.current = mode;

  const [attentionTaskIds, setAttentionTaskIds] = useState<ReadonlySet<string>>(() => new Set());
  const attentionTimers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  const flashTaskAttention = useCallback((taskId: string) => {
    setAttentionTaskIds((ids) => (ids.has(taskId) ? ids : new Set(ids).add(taskId)));
    const timers = attentionTimers.current;
    const running = timers.get(taskId);
    if (running !== undefined) clearTimeout(running);
    timers.set(
      taskId,
      setTimeout(() => {
        timers.delete(taskId);
        setAttentionTaskIds((ids) => {
          if (!ids.has(taskId)) return ids;
          const next = new Set(ids);
          next.delete(taskId);
          return next;
        });
      }, TASK_ATTENTION_MS),
    );
  }, []);
  useEffect(() => {
    const timers = attentionTimers.current;
    return () => {
      for (const timer of timers.values()) clearTimeout(timer);
      timers.clear();
    };
  }, []);

  const transitionTask = useCallback(
    (taskId: string, action: TaskAction) => {
      const { manual, candidate, logs } = store.latest(latestMode.current);
      const before = lifecycleIn(mergeTaskRecords(manual, logs), taskId);
      const next = transitionTaskRecords(manual, logs, taskId, action);
      store.save({ manual: next.manual, candidate, logs: next.logs });
      const after = lifecycleIn(mergeTaskRecords(next.manual, candidate === '' ? NO_TASK_RECORDS : next.logs), taskId);
      if (after === 'active' && before !== 'active') flashTaskAttention(taskId);
      disarmTool();
    },
    [store, flashTaskAttention, disarmTool],
  );

  const { manual, logs } = stored;
  const records = useMemo(() => mergeTaskRecords(manual, logs), [manual, logs]);
  const tasksOfMode = useMemo(() => index.tasks.filter((task) => task.modes.includes(mode)), [index.tasks, mode]);
  const catalog = useMemo(() => tasksForMapAndMode(index.tasks, mapId, mode), [index.tasks, mapId, mode]);
  const catalogIds = useMemo(() => new Set(catalog.map((task) => task.taskId)), [catalog]);
  const taskMarkers = useMemo(
    () => localTaskMarkers(records, ownName, { tasksOfMode, mapId, mode, language, attentionTaskIds, selection }),
    [records, ownName, tasksOfMode, mapId, mode, language, attentionTaskIds, selection],
  );

  // The marker the selection panel shows: the one picked on the map, else the task's first on
  // the floor in force, else its first at all.
  const selectedTaskMarker = useMemo((): TaskMarker | null => {
    if (selection?.kind !== 'task') return null;
    const exact =
      selection.markerId !== undefined
        ? taskMarkers.find((marker) => marker.markerId === selection.markerId)
        : undefined;
    if (exact) return exact;
    const ofTask = taskMarkers.filter((marker) => marker.taskId === selection.id);
    const onFloor = ofTask.find(
      (marker) => marker.coordinate.floorId === undefined || marker.coordinate.floorId === floorId,
    );
    return onFloor ?? ofTask[0] ?? null;
  }, [selection, taskMarkers, floorId]);

  return {
    records,
    catalog,
    taskMarkers,
    selectedTaskMarker,
    transitionTask,
    flashTaskAttention,
    attentionTaskIds,
    catalogIds,
  };
}
