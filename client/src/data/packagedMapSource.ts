// The packaged map manifests and artwork sources: small, and needed before the rest of the packaged data.
import mapSourceJson from './packaged/map-source.json' with { type: 'json' };
import type { AerialSource, ArtworkSource, MapManifest } from './types';

export interface PackagedMapSource {
  readonly sourceSha256: string;
  readonly maps: readonly MapManifest[];
  readonly svgMapSource: ArtworkSource;
  readonly svgMapNormalizedDigest: string;
  readonly aerialMapSource: AerialSource;
}

export const packagedMapSource = mapSourceJson as unknown as PackagedMapSource;
