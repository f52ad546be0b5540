// Deciding whether a downloaded index may replace the one in force, and the
// reduced index a Room with other revisions sees.
import { fallbackMapManifests } from './manifests';
import type { DataIndexStorage } from './dataIndexStorage';
import { CLASSIFICATION_DOWNGRADE_ERROR, saveStoredDataIndex } from './storedIndex';
import { deepFreeze } from './deepFreeze';
import type { DataIndex, DataRevisionPair } from './types';
import { isValidDataIndex } from './validator';

export const DOWNLOAD_INVALID_ERROR = 'Downloaded Data Index failed validation';
export const DOWNLOAD_UNAVAILABLE_ERROR = 'Downloaded Data Index is not available';
export const DOWNLOAD_REVISION_MISMATCH_ERROR = 'Downloaded Data Index revision mismatch';
export const UPDATE_FAILED_ERROR = 'Data Index update failed';

export interface DataIndexUpdateResult {
  readonly index: DataIndex;
  readonly updated: boolean;
  readonly error?: string;
}

export function revisionDiffers(index: DataIndex, revision: DataRevisionPair): boolean {
  return index.mapDataRevision !== revision.mapDataRevision || index.taskDataRevision !== revision.taskDataRevision;
}

function errorText(error: unknown): string {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return text === '' ? UPDATE_FAILED_ERROR : text;
}

/** Downloads, checks and stores a newer index when the announced pair differs; never throws. */
export async function updateDataIndex(
  current: DataIndex,
  announced: DataRevisionPair,
  download: () => Promise<unknown>,
  storage: DataIndexStorage,
  now: () => Date = () => new Date(),
): Promise<DataIndexUpdateResult> {
  if (!revisionDiffers(current, announced)) return { index: current, updated: false };
  try {
    const result = await download();
    if (!isValidDataIndex(result)) throw new Error(DOWNLOAD_INVALID_ERROR);
    const index = result as DataIndex;
    const floor = Math.max(2, current.spawnClassificationVersion ?? 0);
    if ((index.spawnClassificationVersion ?? 0) < floor) throw new Error(CLASSIFICATION_DOWNGRADE_ERROR);
    if (index.status !== 'available') throw new Error(DOWNLOAD_UNAVAILABLE_ERROR);
    if (revisionDiffers(index, announced)) throw new Error(DOWNLOAD_REVISION_MISMATCH_ERROR);
    saveStoredDataIndex(storage, index, now());
    return { index, updated: true };
  } catch (error) {
    return { index: current, updated: false, error: errorText(error) };
  }
}

/** The index itself when both revisions match, else a reduced read-only index for that pair. */
export function dataIndexForRevision(index: DataIndex, revision: DataRevisionPair): DataIndex {
  if (!revisionDiffers(index, revision)) return index;
  const mapMatches = index.mapDataRevision === revision.mapDataRevision;
  const reduced: DataIndex = {
    revision: `${revision.mapDataRevision}/${revision.taskDataRevision}`,
    mapDataRevision: revision.mapDataRevision,
    taskDataRevision: revision.taskDataRevision,
    status: 'unavailable',
    mapManifests: mapMatches ? index.mapManifests : fallbackMapManifests,
    tasks: [],
    spawnPoints: mapMatches ? index.spawnPoints : [],
    ...(index.spawnClassificationVersion !== undefined
      ? { spawnClassificationVersion: index.spawnClassificationVersion }
      : {}),
    unavailableSpawnCounts: mapMatches ? (index.unavailableSpawnCounts ?? []) : [],
    extractPoints: mapMatches ? index.extractPoints : [],
    transitPoints: mapMatches ? index.transitPoints : [],
    unavailableTransits: mapMatches ? index.unavailableTransits : [],
  };
  return deepFreeze(reduced);
}
