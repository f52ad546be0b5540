// Vector map artwork: parsing the verified text into an inert document, sanitising it and showing the floor
// groups of the floor in force.
import { isPlainArtwork } from './plainArtwork';
import { sanitizeSvg } from './sanitizeSvg';
import { applyFloorGroups } from './svgFloors';
import { fetchVerifiedSvgText } from './svgText';

export { applyFloorGroups } from './svgFloors';
export { fetchVerifiedSvgText, sha256Hex } from './svgText';

const SVG_NS = 'http://www.w3.org/2000/svg';

// Plain artwork pinned by its digest, parsed and checked once per text: a map shown again is copied from its parsed
// tree, which costs a map switch far less than parsing and checking the text again. The last few are kept.
const plainParsed = new Map<string, Element>();
const PLAIN_PARSED_LIMIT = 4;

function rememberPlain(text: string, source: Element): void {
  plainParsed.delete(text);
  plainParsed.set(text, source);
  for (const oldest of plainParsed.keys()) {
    if (plainParsed.size <= PLAIN_PARSED_LIMIT) break;
    plainParsed.delete(oldest);
  }
}

/** A sanitised SVG element for the floor, ready to be placed over the map box. */
export async function loadMapSvg(
  url: string,
  floorId: string,
  defaultFloorId: string,
  digest: string | null | undefined,
): Promise<SVGSVGElement> {
  const text = await fetchVerifiedSvgText(url, digest);
  let source = digest ? plainParsed.get(text) : undefined;
  if (source) rememberPlain(text, source);
  else {
    const parsed = new DOMParser().parseFromString(text, 'image/svg+xml');
    if (parsed.getElementsByTagName('parsererror').length > 0) throw new Error('Map SVG could not be parsed');
    source = parsed.documentElement;
    if (source.localName !== 'svg' || source.namespaceURI !== SVG_NS) throw new Error('Map asset is not SVG');
    // Cleaned while it is still in the parsed document, which never runs anything. Artwork pinned by its digest and
    // plain in every node holds nothing the sanitiser would change, so it goes in as it is, as the first map's does.
    // Sanitised artwork is parsed each time: each copy gets a style scope of its own.
    if (digest && isPlainArtwork(source)) rememberPlain(text, source);
    else sanitizeSvg(source);
  }
  const root = document.importNode(source, true) as unknown as SVGSVGElement;
  const floors = applyFloorGroups(root, floorId, defaultFloorId);
  if (!floors.ok) throw new Error(floors.error);
  return root;
}
