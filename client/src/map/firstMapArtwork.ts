// The first map's artwork. Packaged artwork is plain: shapes, groups and text with number, colour and name values,
// which the artwork sanitiser keeps whole. Verified artwork that is plain in every node goes in as it is, without
// loading and running the sanitiser on the way to the first paint; anything else takes the full sanitised path.
import type { ResolvedMapLayer } from './mapLayers';
import { isPlainArtwork } from './plainArtwork';
import { applyFloorGroups } from './svgFloors';
import { fetchVerifiedSvgText } from './svgText';

export { isPlainArtwork };

/** The layer's artwork for its floor, as `loadMapSvg` gives it. */
export async function loadFirstMapSvg(layer: ResolvedMapLayer): Promise<SVGSVGElement> {
  // Only artwork pinned by its digest takes the short way.
  if (layer.sourceSha256) {
    const text = await fetchVerifiedSvgText(layer.url, layer.sourceSha256);
    const source = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
    // A parse error shows as an element of another namespace, so broken text is never plain.
    if (source.getElementsByTagName('parsererror').length === 0 && isPlainArtwork(source)) {
      const root = document.importNode(source, true) as unknown as SVGSVGElement;
      const floors = applyFloorGroups(root, layer.layerId, layer.defaultLayerId);
      if (!floors.ok) throw new Error(floors.error);
      return root;
    }
  }
  const { loadMapSvg } = await import('./svgArtwork');
  return loadMapSvg(layer.url, layer.layerId, layer.defaultLayerId, layer.sourceSha256);
}
