// The data index in force: the stored last-good copy is put in force once, at start, and the
// online check against the download host runs once on mount and again on the user's request.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { currentDataIndex } from '../data/currentIndex';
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
import { manifestForMap } from '../data/manifests';
import { dataIndexForRevision } from '../data/dataIndexUpdate';
import type { DataIndex, GameMode } from '../data/types';
import type { RoomState } from '../room/types';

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
  return { dataIndexStatus, setDataIndexStatus, dataIndexVersion, logsLoopVersion, advanceDataCounters, reloadAfterRoom };
}

export type DataIndexStart = ReturnType<typeof useDataIndexStart>;

export interface DataIndexRefreshOptions {
  /** The Room's index while in a Room, else null. */
  readonly roomDataIndex: DataIndex | null;
  /** The check itself; the page's refresher unless a test hands in its own. */
  readonly refresher?: DataIndexRefresh;
}

/**
 * The online check and the next-session hold. The check runs once when the root mounts; an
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

/**
 * The data index, map and mode in force: outside a Room the program-wide index, the chosen map
 * and the default mode; inside a Room the Room's reduced index (derived from its revisions
 * until the session has one), its map and its mode.
 */
export function useDataInForce(
  roomState: RoomState | null,
  roomDataIndex: DataIndex | null,
  selectedMapId: string,
  defaultMode: GameMode,
  dataIndexVersion: number,
) {
  const current = currentDataIndex();
  const metadata = roomState?.metadata ?? null;
  const mapRevision = metadata?.mapDataRevision;
  const taskRevision = metadata?.taskDataRevision;
  const derived = useMemo(
    () => (mapRevision === undefined || taskRevision === undefined ? null : dataIndexForRevision(current, { mapDataRevision: mapRevision, taskDataRevision: taskRevision })),
    // The version stands for a replaced program-wide index.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [current, mapRevision, taskRevision, dataIndexVersion],
  );
  const index = roomState === null ? current : (roomDataIndex ?? derived ?? current);
  const mapId = roomState?.metadata.mapId ?? selectedMapId;
  const manifest = useMemo(() => manifestForMap(index, mapId), [index, mapId]);
  return { index, manifest, mode: roomState?.metadata.mode ?? defaultMode };
}
