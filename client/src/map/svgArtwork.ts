// Vector map artwork: parsing the verified text into an inert document, sanitising it and showing the floor
// groups of the floor in force.
import { isPlainArtwork } from './plainArtwork';
import { sanitizeSvg } from './sanitizeSvg';
import { applyFloorGroups } from './svgFloors';
import { fetchVerifiedSvgText } from './svgText';

export { applyFloorGroups } from './svgFloors';
export { fetchVerifiedSvgText, sha256Hex } from './svgText';

const SVG_NS = 'http://www.w3.org/2000/svg';

/** A sanitised SVG element for the floor, ready to be placed over the map box. */
export async function loadMapSvg(
  url: string,
  floorId: string,
  defaultFloorId: string,
  digest: string | null | undefined,
): Promise<SVGSVGElement> {
  const text = await fetchVerifiedSvgText(url, digest);
  const parsed = new DOMParser().parseFromString(text, 'image/svg+xml');
  if (parsed.getElementsByTagName('parsererror').length > 0) throw new Error('Map SVG could not be parsed');
  const source = parsed.documentElement;
  if (source.localName !== 'svg' || source.namespaceURI !== SVG_NS) throw new Error('Map asset is not SVG');
  // Cleaned while it is still in the parsed document, which never runs anything. Artwork pinned by its digest and
  // plain in every node holds nothing the sanitiser would change, so it goes in as it is, as the first map's does.
  if (!digest || !isPlainArtwork(source)) sanitizeSvg(source);
  const root = document.importNode(source, true) as unknown as SVGSVGElement;
  const floors = applyFloorGroups(root, floorId, defaultFloorId);
  if (!floors.ok) throw new Error(floors.error);
  return root;
}
