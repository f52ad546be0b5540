// The data index, map and mode in force for the workspace.
import { useMemo } from 'react';
import { currentDataIndex } from '../data/currentIndex';
import { dataIndexForRevision } from '../data/dataIndexUpdate';
import { manifestForMap } from '../data/manifests';
import type { DataIndex, GameMode } from '../data/types';
import type { RoomState } from '../room/types';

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
    () =>
      mapRevision === undefined || taskRevision === undefined
        ? null
        : dataIndexForRevision(current, { mapDataRevision: mapRevision, taskDataRevision: taskRevision }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the version stands for a replaced program-wide index
    [current, mapRevision, taskRevision, dataIndexVersion],
  );
  const index = roomState === null ? current : (roomDataIndex ?? derived ?? current);
  const mapId = roomState?.metadata.mapId ?? selectedMapId;
  const manifest = useMemo(() => manifestForMap(index, mapId), [index, mapId]);
  const mode = roomState?.metadata.mode ?? defaultMode;
  return useMemo(() => ({ index, manifest, mode }), [index, manifest, mode]);
}
