// The stored native local state in force: loaded once, and every change written through at once, so
// a handler later in the same event reads what the one before it stored.
import { useCallback, useMemo, useRef, useState } from 'react';
import type { TaskRecordStore } from '../tasks/taskRecords';
import {
  loadNativeLocalState,
  modeTaskRecords,
  saveNativeLocalState,
  taskRecordsPatch,
  type NativeLocalState,
} from './nativeLocalState';

export function useNativeLocalState() {
  const [nativeState, setNativeState] = useState(() => loadNativeLocalState());
  const latestNativeState = useRef(nativeState);

  const patchNativeState = useCallback((patch: Partial<NativeLocalState>) => {
    const next = { ...latestNativeState.current, ...patch };
    latestNativeState.current = next;
    saveNativeLocalState(next);
    setNativeState(next);
  }, []);

  /** The task records live in this state; the task records' hook reads and writes them here. */
  const taskRecordStore = useMemo(
    (): TaskRecordStore => ({
      latest: (mode) => modeTaskRecords(latestNativeState.current, mode),
      save: (next) => patchNativeState(taskRecordsPatch(latestNativeState.current, next)),
    }),
    [patchNativeState],
  );

  return { nativeState, latestNativeState, patchNativeState, taskRecordStore };
}

export type NativeLocalStore = ReturnType<typeof useNativeLocalState>;
