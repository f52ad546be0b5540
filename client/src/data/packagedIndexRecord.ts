// The packaged index with the credits that ship beside it, as the loader hands it on.
import type { AerialSource, ArtworkSource, DataIndex } from './types';

export const BUNDLED_INDEX_INVALID_ERROR = 'Bundled Production Data Index failed validation';

export interface PackagedIndexLoad {
  readonly index: DataIndex;
  readonly artworkCredits: ArtworkSource;
  readonly aerialCredits: AerialSource;
}

/** Whether a parsed file holds an index and both credit records (the validator judges the index itself). */
export function hasPackagedIndexShape(value: unknown): value is PackagedIndexLoad {
  if (typeof value !== 'object' || value === null) return false;
  const load = value as Partial<Record<keyof PackagedIndexLoad, unknown>>;
  return [load.index, load.artworkCredits, load.aerialCredits].every((part) => typeof part === 'object' && part);
}
