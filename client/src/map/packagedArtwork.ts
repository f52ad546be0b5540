// The packaged artwork table of the data index: the URL of the application's
// own copy of an SVG file when its key and digest match.
import { packagedAssetUrl } from '../data/packagedAssets';

export type PackagedArtworkLookup = (
  key: string | null | undefined,
  digest: string | null | undefined,
) => string | null;

export const noPackagedArtwork: PackagedArtworkLookup = () => null;

/** The lookup the map view uses. */
export const defaultPackagedArtwork: PackagedArtworkLookup = (key, digest) => packagedAssetUrl(key, digest);
