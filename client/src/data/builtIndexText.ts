// The build's index file, fetched and taken only when its bytes have the digest the build recorded, before anything is
// unpacked (or, where a host's gzip encoding has unpacked it on the way, when its text has the digest of the text).
import { fetchBytes, gunzipText, isGzip, PACKAGED_DATA_FAILED_ERROR, type FetchBytes } from './packagedFetch';
import { BUNDLED_INDEX_INVALID_ERROR, hasPackagedIndexShape, type PackagedIndexLoad } from './packagedIndexRecord';
import { checkDigest } from './verifiedIndex';

/** Where the built index file is and what its bytes, and its text once unpacked, must digest to. */
export interface BuiltIndexSource {
  readonly url: string;
  readonly sha256: string;
  readonly gzipSha256: string;
}

function failed(error: unknown, url: string): Error {
  const reason = error instanceof SyntaxError ? 'not JSON' : error instanceof Error ? error.message : String(error);
  return new Error(`${PACKAGED_DATA_FAILED_ERROR} (${reason}; ${url})`, { cause: error });
}

/** The file's text, once its digest has been checked. */
export async function builtIndexText(built: BuiltIndexSource, read: FetchBytes = fetchBytes): Promise<string> {
  const bytes = await read(built.url);
  try {
    const packed = isGzip(bytes);
    await checkDigest(bytes, packed ? built.gzipSha256 : built.sha256);
    return packed ? await gunzipText(bytes) : new TextDecoder().decode(bytes);
  } catch (error) {
    throw failed(error, built.url);
  }
}

/** The index and its credits from the checked text. */
export function builtIndexFromText(text: string, url: string): PackagedIndexLoad {
  let load: unknown;
  try {
    load = JSON.parse(text);
  } catch (error) {
    throw failed(error, url);
  }
  if (!hasPackagedIndexShape(load)) throw new Error(BUNDLED_INDEX_INVALID_ERROR);
  return { index: load.index, artworkCredits: load.artworkCredits, aerialCredits: load.aerialCredits };
}
