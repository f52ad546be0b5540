// The artwork the first map will show, asked for at start so it arrives alongside the app's code. The map view
// later asks the same shared cache for the same URL and digest and gets this request's result.
import { packagedMapSource } from '../data/packagedMapSource';
import { resolveMapLayer } from './mapLayers';
import { defaultPackagedArtwork } from './packagedArtwork';
import { fetchVerifiedSvgText } from './svgText';

/** The map id the stored preferences name, without normalising or writing anything back. */
export function storedMapId(raw: string | null, fallback: string): string {
  try {
    const value = raw === null ? null : (JSON.parse(raw) as { selectedMapId?: unknown } | null)?.selectedMapId;
    return typeof value === 'string' && value !== '' ? value : fallback;
  } catch {
    return fallback;
  }
}

/** Starts loading the illustration of `mapId`'s default floor; unknown maps and non-SVG sources ask for nothing. */
export function prefetchFirstArtwork(mapId: string): void {
  const manifest = packagedMapSource.maps.find((candidate) => candidate.id === mapId);
  const source = manifest?.source;
  if (!source) return;
  const layer = resolveMapLayer(source, 'illustration', source.asset.defaultLayerId, defaultPackagedArtwork);
  if (layer?.kind !== 'svg') return;
  // A failure here is the map view's to report when it asks again.
  fetchVerifiedSvgText(layer.url, layer.sourceSha256).catch(() => undefined);
}
