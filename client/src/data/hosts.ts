// Outside hosts named by the packaged data. Build constants; the external-link
// allow-list must carry the same names.

export const mapAssetHost = 'maps.halvane.example';
/** Every artwork URL lies under this base. */
export const mapAssetBase = `https://${mapAssetHost}/maps/`;
export const wikiJaHost = 'ja.wiki.halvane.example';
export const wikiEnHost = 'en.wiki.halvane.example';
export const merrowdexHost = 'merrowdex.halvane.example';

/**
 * Where this build fetches what the data places under `mapAssetBase`: the build setting
 * VITE_HALVANE_MAP_ASSET_URL when given (a local stand-in of the map-asset host), else the host itself.
 */
// (import.meta.env is absent when the build configuration itself reads this module.)
export function mapAssetServeBase(env: Record<string, unknown> = import.meta.env ?? {}): string {
  const value = typeof env.VITE_HALVANE_MAP_ASSET_URL === 'string' ? env.VITE_HALVANE_MAP_ASSET_URL.trim() : '';
  if (value === '') return mapAssetBase;
  return value.endsWith('/') ? value : `${value}/`;
}

const servedBase = mapAssetServeBase();

/** The address to fetch for an artwork or tile URL of the data; other URLs stay as they are. */
export function servedMapAssetUrl(url: string, base: string = servedBase): string {
  return url.startsWith(mapAssetBase) ? base + url.slice(mapAssetBase.length) : url;
}
