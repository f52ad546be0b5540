// The last-good copy of the data index in web storage.
import type { DataIndexStorage } from './dataIndexStorage';
import { appBaseRevision as packagedBaseRevision, packagedClassificationVersion } from './packagedIndexLoader';
import type { DataIndex, DataRevisionPair } from './types';
import { isValidDataIndex } from './validator';

export const dataIndexKey = 'halvane.production-data-index.v8';
export const pendingDataIndexKey = `${dataIndexKey}.pending`;
export const storedIndexSchemaVersion = 8;

export const INVALID_INDEX_ERROR = 'Invalid Production Data Index';
export const CLASSIFICATION_DOWNGRADE_ERROR = 'Spawn classification downgrade rejected';

export interface StoredDataIndex {
  readonly schemaVersion: number;
  readonly savedAt: string;
  readonly appBaseRevision: DataRevisionPair;
  readonly index: DataIndex;
}

const classificationOf = (index: { spawnClassificationVersion?: number }): number =>
  index.spawnClassificationVersion ?? 0;

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** The stored copy when every acceptance rule holds; a rejected copy is left untouched. */
export function loadStoredDataIndex(storage: DataIndexStorage | null): StoredDataIndex | null {
  if (storage === null) return null;
  let text: string | null;
  try {
    text = storage.getItem(dataIndexKey);
  } catch {
    return null;
  }
  if (text === null || text === '') return null;
  let record: unknown;
  try {
    record = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(record) || record.schemaVersion !== storedIndexSchemaVersion || typeof record.savedAt !== 'string')
    return null;
  const base = record.appBaseRevision;
  const appBaseRevision = packagedBaseRevision();
  if (
    !isObject(base) ||
    base.mapDataRevision !== appBaseRevision.mapDataRevision ||
    base.taskDataRevision !== appBaseRevision.taskDataRevision
  ) {
    return null;
  }
  if (!isValidDataIndex(record.index)) return null;
  const index = record.index as DataIndex;
  if (classificationOf(index) < packagedClassificationVersion()) return null;
  return {
    schemaVersion: storedIndexSchemaVersion,
    savedAt: record.savedAt,
    appBaseRevision: { ...appBaseRevision },
    index,
  };
}

/**
 * Stores `index` as the last-good copy. The same text goes under the ".pending"
 * key first, so an interrupted save leaves the main key whole (old or new).
 * Storage errors are thrown to the caller.
 */
export function saveStoredDataIndex(
  storage: DataIndexStorage,
  index: DataIndex,
  savedAt: Date = new Date(),
): StoredDataIndex {
  if (!isValidDataIndex(index)) throw new Error(INVALID_INDEX_ERROR);
  if (classificationOf(index) < packagedClassificationVersion()) throw new Error(CLASSIFICATION_DOWNGRADE_ERROR);
  const appBaseRevision = packagedBaseRevision();
  const record: StoredDataIndex = {
    schemaVersion: storedIndexSchemaVersion,
    savedAt: savedAt.toISOString(),
    appBaseRevision: {
      mapDataRevision: appBaseRevision.mapDataRevision,
      taskDataRevision: appBaseRevision.taskDataRevision,
    },
    index,
  };
  const text = JSON.stringify(record);
  try {
    storage.setItem(pendingDataIndexKey, text);
    storage.setItem(dataIndexKey, text);
  } catch (error) {
    // A refused write must not leave a second full copy taking up the quota.
    removeLeftoverPendingSave(storage);
    throw error;
  }
  storage.removeItem(pendingDataIndexKey);
  return record;
}

/** Drops a ".pending" copy left by a save that never finished. It is never read. */
export function removeLeftoverPendingSave(storage: DataIndexStorage | null): void {
  try {
    storage?.removeItem(pendingDataIndexKey);
  } catch {
    // storage that cannot be reached has nothing to clean
  }
}
