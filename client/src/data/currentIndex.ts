// The one data index in force for the whole program.
import { deepFreeze } from './deepFreeze';
import { packagedIndexLoaded } from './packagedIndexLoader';
import { INVALID_INDEX_ERROR } from './storedIndex';
import type { DataIndex } from './types';
import { isValidDataIndex } from './validator';

// Null until another index comes into force: the packaged one holds until then.
let current: DataIndex | null = null;

export function currentDataIndex(): DataIndex {
  return current ?? packagedIndexLoaded().index;
}

/** Puts a validated index in force; an invalid one throws and changes nothing. */
export function setCurrentDataIndex(index: DataIndex): void {
  if (!isValidDataIndex(index)) throw new Error(INVALID_INDEX_ERROR);
  current = deepFreeze(index);
}
