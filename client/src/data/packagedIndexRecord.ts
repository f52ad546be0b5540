// The assembled packaged index as the loader, the worker and the on-page assembly pass it to one another.
import type { AerialSource, ArtworkSource, DataIndex } from './types';

export interface PackagedIndexLoad {
  readonly index: DataIndex;
  readonly artworkCredits: ArtworkSource;
  readonly aerialCredits: AerialSource;
}

/**
 * What the worker posts: the checked index as JSON text, or the start-up failure text. The page parses the text
 * itself: a structured clone of the whole index costs both threads several times what parsing it does.
 */
export type PackagedIndexMessage =
  { readonly ok: true; readonly text: string } | { readonly ok: false; readonly error: string };
