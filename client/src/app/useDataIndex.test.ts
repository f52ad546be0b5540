import { act, cleanup, render, renderHook, waitFor } from '@testing-library/react';
import { createElement } from 'react';
import { browserProfile } from '../platform/platform';
import { beforeEach, describe, expect, it } from 'vitest';
import { currentDataIndex, setCurrentDataIndex } from '../data/currentIndex';
import { createDataIndexRefresher } from '../data/dataIndexRefresh';
import { packagedIndex } from '../test/packagedIndex';
import { dataIndexKey, saveStoredDataIndex } from '../data/storedIndex';
import { MemoryStorage, fakeHost, json, newerIndex, revisionFor, text } from '../test/dataIndexFakes';
import type { DataIndex } from '../data/types';
import { App } from './App';
import { useDataIndexRefresh, useDataIndexStart, type DataIndexRefresh } from './useDataIndex';

const REV = 'http://127.0.0.1:9/data/v2/production-data-index-revision.json';
const IDX = 'http://127.0.0.1:9/data/v2/production-data-index.json';

beforeEach(() => {
  localStorage.clear();
  setCurrentDataIndex(packagedIndex);
});

/** A download host that offers a newer index, and the refresher the page would build over it. */
function newerOnHost() {
  const next = newerIndex();
  const body = JSON.stringify(next);
  const host = fakeHost({ [REV]: json(revisionFor(next, body)), [IDX]: text(body) });
  const storage = new MemoryStorage();
  const refresher = createDataIndexRefresher({
    hasPageWindow: true,
    endpoints: { revisionUrl: REV, indexUrl: IDX },
    fetch: host.fetch,
    storage,
  });
  return { next, host, storage, refresher };
}

function useRoot({ room, refresher }: { room: DataIndex | null; refresher: DataIndexRefresh }) {
  const start = useDataIndexStart();
  const refresh = useDataIndexRefresh(start, { roomDataIndex: room, refresher });
  return { ...start, refresh };
}

// Checking, parsing and storing a whole index can take seconds on a loaded machine: the waits
// allow for it instead of Testing Library's one second.
const loaded = { timeout: 15_000 };

describe('data index in the root component', () => {
  it('checks once on mount and puts a downloaded index in force, advancing both counters', async () => {
    const { next, host, storage, refresher } = newerOnHost();
    const { result } = renderHook(useRoot, { initialProps: { room: null, refresher } });
    expect(result.current.dataIndexStatus.kind).not.toBe('updated');
    await waitFor(() => expect(result.current.dataIndexStatus).toEqual({ kind: 'updated' }), loaded);
    expect(host.calls).toEqual([`no-cache ${REV}`, `no-cache ${IDX}`]);
    expect(currentDataIndex().revision).toBe(next.revision);
    expect(JSON.parse(storage.items.get(dataIndexKey)!).index.revision).toBe(next.revision);
    expect([result.current.dataIndexVersion, result.current.logsLoopVersion]).toEqual([1, 1]);
  });

  it('holds an index found during a Room until the Room index is cleared', async () => {
    const { next, refresher } = newerOnHost();
    const { result, rerender } = renderHook(useRoot, {
      // eslint-disable-next-line @typescript-eslint/no-unnecessary-type-assertion -- widens the props, so a rerender may hand in null
      initialProps: { room: packagedIndex as DataIndex | null, refresher },
    });
    await waitFor(() => expect(result.current.dataIndexStatus).toEqual({ kind: 'next-session' }), loaded);
    expect(currentDataIndex().revision).toBe(packagedIndex.revision);
    expect(result.current.dataIndexVersion).toBe(0);

    rerender({ room: null, refresher });
    expect(result.current.dataIndexStatus).toEqual({ kind: 'updated' });
    expect(currentDataIndex().revision).toBe(next.revision);
    expect([result.current.dataIndexVersion, result.current.logsLoopVersion]).toEqual([1, 1]);

    // Entering and leaving another Room applies nothing twice.
    rerender({ room: packagedIndex, refresher });
    rerender({ room: null, refresher });
    expect(result.current.dataIndexVersion).toBe(1);
  });

  it('after leaving a Room the stored copy is read again and comes into force', async () => {
    const { result } = renderHook(useRoot, { initialProps: { room: null, refresher: () => new Promise(() => {}) } });
    // Nothing stored: leaving changes nothing.
    act(() => result.current.reloadAfterRoom());
    expect(result.current.dataIndexVersion).toBe(0);
    // A copy stored meanwhile (by a check during the Room) is put in force, status "current".
    const stored = newerIndex();
    saveStoredDataIndex(localStorage, stored);
    act(() => result.current.reloadAfterRoom());
    expect(currentDataIndex().revision).toBe(stored.revision);
    expect(result.current.dataIndexStatus).toEqual({ kind: 'current' });
    expect([result.current.dataIndexVersion, result.current.logsLoopVersion]).toEqual([1, 1]);
  });

  it('a manual check after a failed one can still update', async () => {
    const { next, refresher } = newerOnHost();
    let calls = 0;
    const flaky: DataIndexRefresh = (target) =>
      ++calls === 1
        ? Promise.resolve().then(() => {
            target.setStatus({ kind: 'offline' });
            return { status: { kind: 'offline' }, committed: true };
          })
        : refresher(target);
    const { result } = renderHook(useRoot, { initialProps: { room: null, refresher: flaky } });
    await waitFor(() => expect(result.current.dataIndexStatus).toEqual({ kind: 'offline' }), loaded);
    await act(async () => {
      await result.current.refresh();
    });
    expect(result.current.dataIndexStatus).toEqual({ kind: 'updated' });
    expect(currentDataIndex().revision).toBe(next.revision);
  });

  it('shows the outcome of the check at start on the root element', async () => {
    // This build has no download host configured, so the check ends as "local".
    const { container } = render(createElement(App, { capabilities: browserProfile }));
    const root = container.querySelector('.local-app')!;
    await waitFor(() => expect(root.getAttribute('data-data-index-status')).toBe('local'), loaded);
    expect(root.getAttribute('data-data-index-status-text')).toBe('ローカルデータを使用中（オンライン更新先は未設定）');
    cleanup();
  });
});
