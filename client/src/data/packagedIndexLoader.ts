// The packaged index is data, not start-up work: its one file (or, where the build made none, the dataset files) is
// fetched and checked while the app's code loads, and the app starts once it is here.
import { builtIndex } from './builtIndex';
import { deepFreeze } from './deepFreeze';
import { packagedIndexLoad, type BuiltIndexSource } from './packagedIndexLoad';
import type { PackagedIndexLoad } from './packagedIndexRecord';
import type { DataRevisionPair } from './types';

export type { PackagedIndexLoad };

let loaded: PackagedIndexLoad | null = null;
let pending: Promise<PackagedIndexLoad> | null = null;

/** Puts an assembled packaged index in place, frozen (start-up, and test set-up that assembles it itself). */
export function installPackagedIndex(load: PackagedIndexLoad): PackagedIndexLoad {
  loaded = deepFreeze({ index: load.index, artworkCredits: load.artworkCredits, aerialCredits: load.aerialCredits });
  return loaded;
}

/** The packaged index once loaded; asking before start-up has loaded it is a programming error. */
export function packagedIndexLoaded(): PackagedIndexLoad {
  if (loaded === null) throw new Error('the packaged data index is used before it was loaded');
  return loaded;
}

/** The revisions of the packaged data, which stored and downloaded copies are judged against. */
export function appBaseRevision(): DataRevisionPair {
  const { index } = packagedIndexLoaded();
  return { mapDataRevision: index.mapDataRevision, taskDataRevision: index.taskDataRevision };
}

/** The classification version of the packaged spawns; stored and downloaded copies may not go below it. */
export function packagedClassificationVersion(): number {
  return packagedIndexLoaded().index.spawnClassificationVersion ?? 0;
}

/** The build's index file beside this script, when the build made one. */
function builtIndexSource(): BuiltIndexSource | null {
  if (!builtIndex) return null;
  const { file, sha256, gzipSha256 } = builtIndex;
  return { url: new URL(file, import.meta.url).href, sha256, gzipSha256 };
}

// The page takes the file itself: the fetch and the digest run off its thread, and its unpacking and parse fall in
// the time it waits for the app's code to compile (a worker started then answered only after that code had run).
const load = () => packagedIndexLoad(builtIndexSource());

/**
 * Loads the packaged index once, when `begin` settles (whatever its outcome); later calls share the first load. A
 * failed load may be tried again.
 */
export function loadPackagedIndex(begin: Promise<unknown> = Promise.resolve()): Promise<PackagedIndexLoad> {
  if (loaded !== null) return Promise.resolve(loaded);
  if (pending === null) {
    pending = begin.then(load, load).then(installPackagedIndex, (error: unknown) => {
      pending = null;
      throw error;
    });
  }
  return pending;
}
