// Loads the packaged index with its credits. A build has assembled and validated it already: its one file is taken
// by its digest (builtIndexText.ts). Without a built file (development server, tests) the dataset files are fetched
// and assembled here, which validates them.
import { builtIndexFromText, builtIndexText, type BuiltIndexSource } from './builtIndexText';
import { PACKAGED_DATA_FAILED_ERROR, type FetchText } from './packagedFetch';
import { BUNDLED_INDEX_INVALID_ERROR, type PackagedIndexLoad } from './packagedIndexRecord';

export type { BuiltIndexSource };

/**
 * The built file, its checked text got through `text` (the page's own fetch by default), or where the build made
 * none the dataset files.
 */
export async function packagedIndexLoad(
  built: BuiltIndexSource | null,
  text: (built: BuiltIndexSource) => Promise<string> = builtIndexText,
): Promise<PackagedIndexLoad> {
  return built ? builtIndexFromText(await text(built), built.url) : assembledIndexLoad();
}

export async function assembledIndexLoad(read?: FetchText): Promise<PackagedIndexLoad> {
  // A build always ships its assembled file, so it carries neither the dataset files nor the code that reads them.
  if (!import.meta.env.DEV) throw new Error(`${PACKAGED_DATA_FAILED_ERROR} (no index file in this build)`);
  const [{ fetchPackagedDatasets }, { assemblePackagedIndex }] = await Promise.all([
    import('./packagedDatasetFiles'),
    import('./assembleIndex'),
  ]);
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
