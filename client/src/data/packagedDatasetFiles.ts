// The packaged datasets as files, fetched and parsed as data rather than bundled as code: the development server and
// tests assemble the packaged index from them; a build ships the index it assembled instead.
import spawnsUrl from './packaged/spawns.json?url';
import extractsUrl from './packaged/extracts.json?url';
import transitsUrl from './packaged/transits.json?url';
import taskCatalogUrl from './packaged/task-catalog.json?url';
import taskReferencesUrl from './packaged/task-references.json?url';
import type {
  ExtractDataset,
  PackagedDatasets,
  SpawnDataset,
  TaskCatalogDataset,
  TaskReferenceDataset,
  TransitDataset,
} from './packagedDatasets';
import { fetchText, PACKAGED_DATA_FAILED_ERROR, type FetchText } from './packagedFetch';
import { packagedMapSource } from './packagedMapSource';

async function readJson(url: string, read: FetchText): Promise<unknown> {
  const text = await read(url);
  try {
    return JSON.parse(text);
  } catch {
    throw new Error(`${PACKAGED_DATA_FAILED_ERROR} (not JSON; ${url})`);
  }
}

/** Fetches the five large datasets side by side; the shapes are checked when the index is validated. */
export async function fetchPackagedDatasets(read: FetchText = fetchText): Promise<PackagedDatasets> {
  const [spawns, extracts, transits, taskCatalog, taskReferences] = await Promise.all(
    [spawnsUrl, extractsUrl, transitsUrl, taskCatalogUrl, taskReferencesUrl].map((url) => readJson(url, read)),
  );
  return {
    mapSource: packagedMapSource,
    spawns: spawns as SpawnDataset,
    extracts: extracts as ExtractDataset,
    transits: transits as TransitDataset,
    taskCatalog: taskCatalog as TaskCatalogDataset,
    taskReferences: taskReferences as TaskReferenceDataset,
  };
}
