import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DataIndex, TaskDefinition } from '../data/types';
import { modeTaskRecords, NATIVE_LOCAL_STATE_KEY } from '../scanner/nativeLocalState';
import { useNativeLocalState } from '../scanner/useNativeLocalState';
import { applyLogsTaskEvent } from './taskRecords';
import { TASK_ATTENTION_MS, useTaskRecords, type TaskRecordsInputs } from './useTaskRecords';

const task: TaskDefinition = {
  taskId: 't1',
  displayName: { ja: '配達', en: 'Delivery' },
  references: { wikiJaUrl: null, merrowdexUrl: '', wikiEnUrl: '' },
  modes: ['pvp'],
  locations: [
    { locationId: 'l1', mapId: 'customs', coordinate: { x: 1, y: 2, z: 0 }, objectiveLabel: 'Drop', modes: ['pvp'] },
  ],
};

type TrackingProps = Omit<TaskRecordsInputs, 'stored' | 'store'>;

/** Task tracking over the records kept in the stored native state, as the app runs it. */
function useTracked(props: TrackingProps) {
  const native = useNativeLocalState();
  const tasks = useTaskRecords({
    ...props,
    stored: modeTaskRecords(native.nativeState, props.mode),
    store: native.taskRecordStore,
  });
  return { ...tasks, nativeState: native.nativeState };
}

function inputs(extra: Partial<TrackingProps> = {}): TrackingProps {
  return {
    index: { tasks: [task] } as unknown as DataIndex,
    mapId: 'customs',
    mode: 'pvp',
    language: 'en',
    ownName: 'Me',
    selection: null,
    floorId: '',
    disarmTool: vi.fn(),
    ...extra,
  };
}

const stored = () => JSON.parse(window.localStorage.getItem(NATIVE_LOCAL_STATE_KEY) ?? 'null');

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('useTaskRecords', () => {
  it('a hand selection is saved, drawn with an attention mark for 2.2 s, and disarms the tool', () => {
    const props = inputs();
    const { result } = renderHook(() => useTracked(props));
    act(() => result.current.transitionTask('t1', 'manual-toggle'));
    expect(stored().manualTaskRecords).toEqual([result.current.nativeState.manualTaskRecords[0]]);
    expect(result.current.taskMarkers.map((m) => [m.markerId, m.attention, m.contributorNames])).toEqual([
      ['t1:l1', true, ['Me']],
    ]);
    expect(props.disarmTool).toHaveBeenCalled();
    act(() => {
      vi.advanceTimersByTime(TASK_ATTENTION_MS - 1);
    });
    expect(result.current.taskMarkers[0].attention).toBe(true);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(result.current.taskMarkers[0].attention).toBe(false);
    // Hold takes the marker away; activating again flashes once more.
    act(() => result.current.transitionTask('t1', 'hold'));
    expect(result.current.taskMarkers).toEqual([]);
    act(() => result.current.transitionTask('t1', 'activate'));
    expect(result.current.taskMarkers[0].attention).toBe(true);
  });

  it('transitions act on the chosen Character’s log records, and leave the log store alone without a choice', () => {
    const logs = applyLogsTaskEvent([], { taskId: 't1', status: 'started', candidateKey: 'p:pvp', generationId: 'g1' });
    const state = {
      logsProfiles: [{ candidateKey: 'p:pvp', mode: 'pvp' }],
      selectedProfilesByMode: { pvp: 'p:pvp' },
      logsTaskRecordsByCandidate: { 'p:pvp': logs },
    };
    window.localStorage.setItem(NATIVE_LOCAL_STATE_KEY, JSON.stringify(state));
    const chosen = renderHook(() => useTracked(inputs()));
    act(() => chosen.result.current.transitionTask('t1', 'hold'));
    expect(stored().logsTaskRecordsByCandidate['p:pvp'][0]).toMatchObject({ userOverride: 'hold', lifecycle: 'hold' });
    chosen.unmount();

    window.localStorage.setItem(NATIVE_LOCAL_STATE_KEY, JSON.stringify({ ...state, selectedProfilesByMode: {} }));
    const none = renderHook(() => useTracked(inputs()));
    act(() => none.result.current.transitionTask('t1', 'hold'));
    expect(stored().logsTaskRecordsByCandidate['p:pvp']).toEqual(logs);
    expect(none.result.current.records).toEqual([]);
  });

  it('the selected task marker is the picked one, else the first of the task', () => {
    const props = inputs({ selection: { kind: 'task', id: 't1' } });
    const { result, rerender } = renderHook((p: TrackingProps) => useTracked(p), { initialProps: props });
    expect(result.current.selectedTaskMarker).toBeNull();
    act(() => result.current.transitionTask('t1', 'manual-toggle'));
    expect(result.current.selectedTaskMarker?.objectiveLabel).toBe('Drop');
    rerender({ ...props, selection: { kind: 'task', id: 't1', markerId: 't1:l1' } });
    expect(result.current.selectedTaskMarker?.primarySelected).toBe(true);
  });
});
