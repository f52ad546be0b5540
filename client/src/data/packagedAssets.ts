// The ten packaged SVG files, emitted by the build as separate hashed files so
// their bytes stay exactly as digested.
import customsUrl from './artwork/Customs.svg?url';
import factoryUrl from './artwork/Factory.svg?url';
import woodsUrl from './artwork/Woods.svg?url';
import shorelineUrl from './artwork/Shoreline.svg?url';
import interchangeUrl from './artwork/Interchange.svg?url';
import reserveUrl from './artwork/Reserve.svg?url';
import lighthouseUrl from './artwork/Lighthouse.svg?url';
import streetsUrl from './artwork/StreetsOfTarkov.svg?url';
import groundZeroUrl from './artwork/GroundZero.svg?url';
import terminalUrl from './artwork/Terminal.svg?url';
import { PACKAGED_ASSET_KEYS, type PackagedAssetKey } from './packagedAssetKeys';
import { packagedMapSource } from './packagedMapSource';

export { PACKAGED_ASSET_KEYS, type PackagedAssetKey };

export const packagedMapAssets: Readonly<Record<PackagedAssetKey, string>> = Object.freeze({
  'corvel/Customs.svg': customsUrl,
  'corvel/Factory.svg': factoryUrl,
  'corvel/Woods.svg': woodsUrl,
  'corvel/Shoreline.svg': shorelineUrl,
  'corvel/Interchange.svg': interchangeUrl,
  'corvel/Reserve.svg': reserveUrl,
  'corvel/Lighthouse.svg': lighthouseUrl,
  'corvel/StreetsOfTarkov.svg': streetsUrl,
  'corvel/GroundZero.svg': groundZeroUrl,
  'corvel/Terminal.svg': terminalUrl,
});

function digestsFromManifests(): Readonly<Record<PackagedAssetKey, string>> {
  const table: Partial<Record<PackagedAssetKey, string>> = {};
  for (const manifest of packagedMapSource.maps) {
    for (const layer of manifest.source?.asset.layers ?? []) {
      if (layer.bundledAssetKey !== null && layer.sourceSha256 !== null && isPackagedKey(layer.bundledAssetKey)) {
        table[layer.bundledAssetKey] ??= layer.sourceSha256;
      }
    }
  }
  return Object.freeze(table as Record<PackagedAssetKey, string>);
}

/** Each packaged key's SHA-256 as the packaged manifests give it. */
export const packagedAssetDigests = digestsFromManifests();

function isPackagedKey(key: string): key is PackagedAssetKey {
  return (PACKAGED_ASSET_KEYS as readonly string[]).includes(key);
}

/** URL of the packaged file for `key`, or null when unknown or when a given digest does not match. */
export function packagedAssetUrl(key: string | null | undefined, digest?: string | null): string | null {
  if (key === null || key === undefined || key === '' || !isPackagedKey(key)) return null;
  if (digest !== null && digest !== undefined && digest !== '' && digest !== packagedAssetDigests[key]) return null;
  return packagedMapAssets[key];
}
