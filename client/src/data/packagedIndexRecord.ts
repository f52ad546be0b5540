// The assembled packaged index as the loader, the worker and the on-page assembly pass it to one another.
import type { AerialSource, ArtworkSource, DataIndex } from './types';

export interface PackagedIndexLoad {
  readonly index: DataIndex;
  readonly artworkCredits: ArtworkSource;
  readonly aerialCredits: AerialSource;
}

/** What the worker posts: the assembled index or the start-up failure text. */
export type PackagedIndexMessage =
  { readonly ok: true; readonly value: PackagedIndexLoad } | { readonly ok: false; readonly error: string };
