// The data index in force: the stored last-good copy is put in force once, at start, and the
// online check against the download host runs once on mount and again on the user's request.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  applyNextSessionIndex,
  pageDataIndexRefresher,
  reloadStoredDataIndex,
  startDataIndex,
  type DataIndexRefreshOutcome,
  type DataIndexRefreshTarget,
} from '../data/dataIndexRefresh';
import type { DataIndexStatus } from '../data/dataIndexStatus';
import { pageStorage } from '../data/dataIndexStorage';
import type { DataIndex } from '../data/types';

export type DataIndexRefresh = (target: DataIndexRefreshTarget) => Promise<DataIndexRefreshOutcome>;

/** The start-up step, run before the first render; its status is the initial status. */
export function useDataIndexStart() {
  const [dataIndexStatus, setDataIndexStatus] = useState<DataIndexStatus>(() => startDataIndex(pageStorage()));
  const [dataIndexVersion, setDataIndexVersion] = useState(0);
  const [logsLoopVersion, setLogsLoopVersion] = useState(0);
  // Replacing the index in force redraws (data counter) and restarts the logs loop, so the
  // next scan uses the new task catalogue.
  const advanceDataCounters = useCallback(() => {
    setDataIndexVersion((version) => version + 1);
    setLogsLoopVersion((version) => version + 1);
  }, []);
  // After the user leaves a Room the stored copy comes back into force, when it is accepted.
  const reloadAfterRoom = useCallback(() => {
    const status = reloadStoredDataIndex(pageStorage());
    if (status === null) return;
    setDataIndexStatus(status);
    advanceDataCounters();
  }, [advanceDataCounters]);
  return useMemo(
    () => ({
      dataIndexStatus,
      setDataIndexStatus,
      dataIndexVersion,
      logsLoopVersion,
      advanceDataCounters,
      reloadAfterRoom,
    }),
    [dataIndexStatus, dataIndexVersion, logsLoopVersion, advanceDataCounters, reloadAfterRoom],
  );
}

export type DataIndexStart = ReturnType<typeof useDataIndexStart>;

export interface DataIndexRefreshOptions {
  /** The Room's index while in a Room, else null. */
  readonly roomDataIndex: DataIndex | null;
  /** The check itself; the page's refresher unless a test hands in its own. */
  readonly refresher?: DataIndexRefresh;
}

/**
 * The online check and the next-session hold. The check runs once when its user mounts; an
 * index downloaded while a Room index is set waits and comes into force when it is cleared.
 */
export function useDataIndexRefresh(
  { setDataIndexStatus, advanceDataCounters }: DataIndexStart,
  { roomDataIndex, refresher }: DataIndexRefreshOptions,
): () => Promise<DataIndexRefreshOutcome> {
  const [refresh] = useState<DataIndexRefresh>(() => refresher ?? pageDataIndexRefresher());
  const latestRoomDataIndex = useRef(roomDataIndex);
  latestRoomDataIndex.current = roomDataIndex;
  const nextSessionIndex = useRef<DataIndex | null>(null);
  const mounted = useRef(false);

  const refreshDataIndex = useCallback(
    () =>
      refresh({
        // A run that ends after unmount changes nothing on screen.
        setStatus: (status) => {
          if (mounted.current) setDataIndexStatus(status);
        },
        roomIndexActive: () => latestRoomDataIndex.current !== null,
        indexChanged: () => {
          if (mounted.current) advanceDataCounters();
        },
        holdForNextSession: (index) => {
          nextSessionIndex.current = index;
        },
      }),
    [refresh, setDataIndexStatus, advanceDataCounters],
  );

  // The held-back index is applied once the Room index is cleared.
  const roomIndexSet = roomDataIndex !== null;
  useEffect(() => {
    if (roomIndexSet || nextSessionIndex.current === null) return;
    const held = nextSessionIndex.current;
    nextSessionIndex.current = null;
    setDataIndexStatus(applyNextSessionIndex(held));
    advanceDataCounters();
  }, [roomIndexSet, setDataIndexStatus, advanceDataCounters]);

  // The check at start.
  useEffect(() => {
    mounted.current = true;
    void refreshDataIndex();
    return () => {
      mounted.current = false;
    };
  }, [refreshDataIndex]);

  return refreshDataIndex;
}
