// The packaged datasets as files the build emits unchanged, fetched and parsed as data rather than bundled as code.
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
import { packagedMapSource } from './packagedMapSource';

export const PACKAGED_DATA_FAILED_ERROR = 'Packaged data could not be loaded';

export type FetchText = (url: string) => Promise<string>;

export const fetchText: FetchText = async (url) => {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${PACKAGED_DATA_FAILED_ERROR} (${response.status}; ${url})`);
  return response.text();
};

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
