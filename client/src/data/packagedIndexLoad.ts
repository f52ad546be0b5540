// Fetches the packaged datasets and assembles the checked index with its credits; run in the worker, or on the
// page where no worker can run.
import { assemblePackagedIndex, BUNDLED_INDEX_INVALID_ERROR } from "./assembleIndex";
import { fetchPackagedDatasets, type FetchText } from "./packagedDatasetFiles";
import type { PackagedIndexLoad } from "./packagedIndexRecord";

export async function packagedIndexLoad(read?: FetchText): Promise<PackagedIndexLoad> {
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
