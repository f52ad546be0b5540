// Fetches the packaged datasets and assembles the checked index with its credits; run in the worker, or on the
// page where no worker can run.
import { assemblePackagedIndex } from "./assembleIndex";
import { fetchPackagedDatasets, type FetchText } from "./packagedDatasetFiles";
import type { PackagedIndexLoad } from "./packagedIndexLoader";

export async function packagedIndexLoad(read?: FetchText): Promise<PackagedIndexLoad> {
  const datasets = await fetchPackagedDatasets(read);
  return {
    index: assemblePackagedIndex(datasets),
    artworkCredits: datasets.mapSource.svgMapSource,
    aerialCredits: datasets.mapSource.aerialMapSource,
  };
}
