// Vector map artwork: parsing the verified text into an inert document, sanitising it and showing the floor
// groups of the floor in force.
import { sanitizeSvg } from './sanitizeSvg';
import { fetchVerifiedSvgText } from './svgText';

export { fetchVerifiedSvgText, sha256Hex } from './svgText';

const SVG_NS = 'http://www.w3.org/2000/svg';
const FAINT_DEFAULT_FLOOR_OPACITY = '0.22';

/** Shows the floor's groups, the default floor faintly under another floor, and hides the rest. */
export function applyFloorGroups(root: Element, floorId: string, defaultFloorId: string): { ok: true } | { ok: false; error: string } {
  let hasFloor = false;
  let hasDefault = false;
  for (const group of Array.from(root.children)) {
    if (group.localName !== 'g' || !group.id) continue;
    if (group.id === floorId) hasFloor = true;
    if (group.id === defaultFloorId) hasDefault = true;
    const keepWith = group.getAttribute('data-keep-with-group');
    const style = (group as SVGElement).style;
    if (group.id === floorId || keepWith === floorId) {
      style.removeProperty('display');
      style.removeProperty('opacity');
    } else if (floorId !== defaultFloorId && (group.id === defaultFloorId || keepWith === defaultFloorId)) {
      style.removeProperty('display');
      style.setProperty('opacity', FAINT_DEFAULT_FLOOR_OPACITY);
    } else {
      style.setProperty('display', 'none');
    }
  }
  return hasFloor && hasDefault ? { ok: true } : { ok: false, error: 'Verified Map floor layer is missing' };
}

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
  // Cleaned while it is still in the parsed document, which never runs anything.
  sanitizeSvg(source);
  const root = document.importNode(source, true) as unknown as SVGSVGElement;
  const floors = applyFloorGroups(root, floorId, defaultFloorId);
  if (!floors.ok) throw new Error(floors.error);
  return root;
}
