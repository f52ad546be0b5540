// Adapter to the packaged artwork table of the data index: the URL of the
// application's own copy of an SVG file when its key and digest match.
export type PackagedArtworkLookup = (key: string | null | undefined, digest: string | null | undefined) => string | null;

export const noPackagedArtwork: PackagedArtworkLookup = () => null;

/** The lookup the map view uses. */
export const defaultPackagedArtwork: PackagedArtworkLookup = noPackagedArtwork;
