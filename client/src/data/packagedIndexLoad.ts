// Loads the packaged index with its credits. A build has assembled and validated it already: its one file (gzip) is
// fetched and taken only when its bytes have the digest the build recorded, before anything is unpacked (or, where a
// host's gzip encoding has unpacked it on the way, when its text has the digest of the text). Without a built file
// (development server, tests) the dataset files are fetched and assembled here, which validates them.
import {
  fetchBytes,
  gunzip,
  isGzip,
  PACKAGED_DATA_FAILED_ERROR,
  type FetchBytes,
  type FetchText,
} from './packagedFetch';
import { BUNDLED_INDEX_INVALID_ERROR, hasPackagedIndexShape, type PackagedIndexLoad } from './packagedIndexRecord';
import { checkDigest, parseVerifiedDataIndexBytes } from './verifiedIndex';

/** Where the built index file is and what its bytes, and its text once unpacked, must digest to. */
export interface BuiltIndexSource {
  readonly url: string;
  readonly sha256: string;
  readonly gzipSha256: string;
}

async function builtFileContents(bytes: Uint8Array, built: BuiltIndexSource): Promise<unknown> {
  if (!isGzip(bytes)) return parseVerifiedDataIndexBytes(bytes, built.sha256);
  await checkDigest(bytes, built.gzipSha256);
  return JSON.parse(new TextDecoder().decode(await gunzip(bytes))) as unknown;
}

export async function builtIndexLoad(
  built: BuiltIndexSource,
  read: FetchBytes = fetchBytes,
): Promise<PackagedIndexLoad> {
  const bytes = await read(built.url);
  let load: unknown;
  try {
    load = await builtFileContents(bytes, built);
  } catch (error) {
    const reason = error instanceof SyntaxError ? 'not JSON' : error instanceof Error ? error.message : String(error);
    throw new Error(`${PACKAGED_DATA_FAILED_ERROR} (${reason}; ${built.url})`, { cause: error });
  }
  if (!hasPackagedIndexShape(load)) throw new Error(BUNDLED_INDEX_INVALID_ERROR);
  return { index: load.index, artworkCredits: load.artworkCredits, aerialCredits: load.aerialCredits };
}

/** The built file, or where the build made none the dataset files. */
export function packagedIndexLoad(built: BuiltIndexSource | null): Promise<PackagedIndexLoad> {
  return built ? builtIndexLoad(built) : assembledIndexLoad();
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
