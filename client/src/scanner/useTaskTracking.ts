// The root's task state: the native local state that holds the records, the records in force
// for the mode, the attention marks and the task markers of the current map.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { Language } from '../preferences/preferences';
import type { DataIndex, GameMode } from '../data/types';
import type { SelectionTarget, TaskMarker } from '../map/mapTypes';
import {
  loadNativeLocalState,
  saveNativeLocalState,
  selectedCandidateForMode,
  type NativeLocalState,
} from './nativeLocalState';
import { localTaskMarkers } from '../tasks/taskMarkers';
import {
  NO_TASK_RECORDS,
  mergeTaskRecords,
  tasksForMapAndMode,
  transitionTaskRecords,
  type TaskAction,
  type TaskRecord,
} from '../tasks/taskRecords';

export const TASK_ATTENTION_MS = 2200;

export interface TaskTrackingInputs {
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

/** The Character chosen for the mode ("" for none) and its log records. */
function candidateLogs(state: NativeLocalState, mode: GameMode): { candidate: string; logs: readonly TaskRecord[] } {
  const candidate = selectedCandidateForMode(state, mode);
  return {
    candidate,
    logs: candidate !== '' ? (state.logsTaskRecordsByCandidate[candidate] ?? NO_TASK_RECORDS) : NO_TASK_RECORDS,
  };
}

export function useTaskTracking(inputs: TaskTrackingInputs) {
  const { index, mapId, mode, language, ownName, selection, floorId, disarmTool } = inputs;
  const [nativeState, setNativeState] = useState(() => loadNativeLocalState());
  const latestNativeState = useRef(nativeState);
  const latestMode = useRef(mode);
  latestMode.current = mode;

  const patchNativeState = useCallback((patch: Partial<NativeLocalState>) => {
    const next = { ...latestNativeState.current, ...patch };
    latestNativeState.current = next;
    saveNativeLocalState(next);
    setNativeState(next);
  }, []);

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
      const state = latestNativeState.current;
      const { candidate, logs } = candidateLogs(state, latestMode.current);
      const before = lifecycleIn(mergeTaskRecords(state.manualTaskRecords, logs), taskId);
      const next = transitionTaskRecords(state.manualTaskRecords, logs, taskId, action);
      // Without a Character chosen for the mode the log store is left alone.
      const logsTaskRecordsByCandidate =
        candidate === '' || next.logs === logs
          ? state.logsTaskRecordsByCandidate
          : { ...state.logsTaskRecordsByCandidate, [candidate]: next.logs };
      patchNativeState({ manualTaskRecords: next.manual, logsTaskRecordsByCandidate });
      const after = lifecycleIn(mergeTaskRecords(next.manual, candidate === '' ? NO_TASK_RECORDS : next.logs), taskId);
      if (after === 'active' && before !== 'active') flashTaskAttention(taskId);
      disarmTool();
    },
    [patchNativeState, flashTaskAttention, disarmTool],
  );

  const { logs } = candidateLogs(nativeState, mode);
  const records = useMemo(
    () => mergeTaskRecords(nativeState.manualTaskRecords, logs),
    [nativeState.manualTaskRecords, logs],
  );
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
    nativeState,
    latestNativeState,
    patchNativeState,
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
