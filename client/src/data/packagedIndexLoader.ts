// The packaged index is data, not start-up work: a worker fetches and checks it (the file the build assembled, or
// the dataset files where there is none) while the app's code loads, and the app starts once it is here. Where no
// worker can run, the same module does it on the page.
import { builtIndex } from './builtIndex';
import { deepFreeze } from './deepFreeze';
import type { BuiltIndexSource } from './packagedIndexLoad';
import type { PackagedIndexLoad, PackagedIndexMessage } from './packagedIndexRecord';
import type { DataRevisionPair } from './types';

export type { PackagedIndexLoad, PackagedIndexMessage };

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
  return builtIndex ? { url: new URL(builtIndex.file, import.meta.url).href, sha256: builtIndex.sha256 } : null;
}

async function assembleOnPage(): Promise<PackagedIndexLoad> {
  const { packagedIndexLoad } = await import('./packagedIndexLoad');
  return packagedIndexLoad(undefined, builtIndexSource());
}

function assembleInWorker(begin: Promise<unknown>): Promise<PackagedIndexLoad> {
  return new Promise((resolve, reject) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL('./packagedIndex.worker.ts', import.meta.url), {
        type: 'module',
        name: 'packaged-data-index',
      });
    } catch {
      // A page that may not start workers (a scheme or policy refusing them) assembles the index itself.
      assembleOnPage().then(resolve, reject);
      return;
    }
    worker.onmessage = (event: MessageEvent<PackagedIndexMessage>) => {
      worker.terminate();
      if (!event.data.ok) reject(new Error(event.data.error));
      else {
        try {
          resolve(JSON.parse(event.data.text) as PackagedIndexLoad);
        } catch (error) {
          reject(error instanceof Error ? error : new Error(String(error)));
        }
      }
    };
    // A worker that cannot start (no module workers, a refused script) falls back to the page.
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      assembleOnPage().then(resolve, reject);
    };
    // The thread starts now; its work waits for the caller's signal, whatever that signal's outcome.
    const post = () => worker.postMessage(builtIndexSource());
    begin.then(post, post);
  });
}

/**
 * Loads the packaged index once; later calls share the first load. A failed load may be tried again. A worker is
 * started at once and begins fetching and checking when `begin` settles, so its thread is up by then without taking
 * time from what runs before.
 */
export function loadPackagedIndex(begin: Promise<unknown> = Promise.resolve()): Promise<PackagedIndexLoad> {
  if (loaded !== null) return Promise.resolve(loaded);
  if (pending === null) {
    pending = (
      typeof Worker === 'function' ? assembleInWorker(begin) : begin.then(assembleOnPage, assembleOnPage)
    ).then(installPackagedIndex, (error: unknown) => {
      pending = null;
      throw error;
    });
  }
  return pending;
}
