// The packaged index assembled from the datasets bundled as modules: for tests, benchmarks and fakes. The app
// itself loads the same files as data (data/packagedIndexLoader.ts).
import { assemblePackagedIndex } from '../data/assembleIndex';
import { deepFreeze } from '../data/deepFreeze';
import { packagedDatasets } from '../data/packagedDatasets';
import type { AerialSource, ArtworkSource, DataIndex, DataRevisionPair } from '../data/types';

export {
  assemblePackagedIndex,
  BUNDLED_INDEX_INVALID_ERROR,
  MISSING_REFERENCES_ERROR,
  packagedRevisions,
} from '../data/assembleIndex';

export const packagedIndex: DataIndex = assemblePackagedIndex(packagedDatasets);

export const appBaseRevision: DataRevisionPair = Object.freeze({
  mapDataRevision: packagedIndex.mapDataRevision,
  taskDataRevision: packagedIndex.taskDataRevision,
});

/** The classification version of the packaged spawns; stored and downloaded copies may not go below it. */
export const packagedClassificationVersion = packagedIndex.spawnClassificationVersion ?? 0;

export const packagedArtworkCredits: ArtworkSource = deepFreeze(
  structuredClone(packagedDatasets.mapSource.svgMapSource),
);
export const packagedAerialCredits: AerialSource = deepFreeze(
  structuredClone(packagedDatasets.mapSource.aerialMapSource),
);
