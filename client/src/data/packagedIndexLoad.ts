// Loads the checked packaged index with its credits; run in the worker, or on the page where no worker can run. A
// build has assembled it already: its one file is fetched, checked against the digest the build recorded, parsed and
// validated. Without a built file (development server, tests) the dataset files are fetched and assembled here.
import { assemblePackagedIndex, BUNDLED_INDEX_INVALID_ERROR } from './assembleIndex';
import { fetchText, PACKAGED_DATA_FAILED_ERROR, type FetchText } from './packagedFetch';
import type { PackagedIndexLoad } from './packagedIndexRecord';
import type { DataIndex } from './types';
import { isValidDataIndex } from './validator';
import { parseVerifiedDataIndex } from './verifiedIndex';

/** Where the built index file is and what its text must digest to. */
export interface BuiltIndexSource {
  readonly url: string;
  readonly sha256: string;
}

async function builtIndexLoad(
  built: BuiltIndexSource,
  read: FetchText,
): Promise<{ load: PackagedIndexLoad; text: string }> {
  const text = await read(built.url);
  let load: Partial<PackagedIndexLoad> | null;
  try {
    load = (await parseVerifiedDataIndex(text, built.sha256)) as Partial<PackagedIndexLoad> | null;
  } catch (error) {
    const reason = error instanceof SyntaxError ? 'not JSON' : error instanceof Error ? error.message : String(error);
    throw new Error(`${PACKAGED_DATA_FAILED_ERROR} (${reason}; ${built.url})`, { cause: error });
  }
  if (
    !load ||
    typeof load !== 'object' ||
    !isValidDataIndex(load.index) ||
    !load.artworkCredits ||
    !load.aerialCredits
  ) {
    throw new Error(BUNDLED_INDEX_INVALID_ERROR);
  }
  return {
    load: { index: load.index as DataIndex, artworkCredits: load.artworkCredits, aerialCredits: load.aerialCredits },
    text,
  };
}

export async function packagedIndexLoad(read?: FetchText, built?: BuiltIndexSource | null): Promise<PackagedIndexLoad> {
  if (built) return (await builtIndexLoad(built, read ?? fetchText)).load;
  return assembledIndexLoad(read);
}

async function assembledIndexLoad(read?: FetchText): Promise<PackagedIndexLoad> {
  // A build always ships its assembled file, so it carries neither the dataset files nor the code that reads them.
  if (!import.meta.env.DEV) throw new Error(`${PACKAGED_DATA_FAILED_ERROR} (no index file in this build)`);
  const { fetchPackagedDatasets } = await import('./packagedDatasetFiles');
  const datasets = await fetchPackagedDatasets(read);
  let index;
  try {
    index = assemblePackagedIndex(datasets);
  } catch (error) {
    // Fetched files can arrive damaged; a record missing its fields is a failed check, not a crash.
    if (error instanceof TypeError) throw new Error(BUNDLED_INDEX_INVALID_ERROR, { cause: error });
    throw error;
  }
  return {
    index,
    artworkCredits: datasets.mapSource.svgMapSource,
    aerialCredits: datasets.mapSource.aerialMapSource,
  };
}

/** The checked index as JSON text, for the page to parse: the built file's own text once it has passed every check. */
export async function packagedIndexText(read?: FetchText, built?: BuiltIndexSource | null): Promise<string> {
  if (built) return (await builtIndexLoad(built, read ?? fetchText)).text;
  return JSON.stringify(await assembledIndexLoad(read));
}
