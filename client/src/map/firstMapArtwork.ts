// The first map's artwork. Packaged artwork is plain: shapes, groups and text with number, colour and name values,
// which the artwork sanitiser keeps whole. Verified artwork that is plain in every node goes in as it is, without
// loading and running the sanitiser on the way to the first paint; anything else takes the full sanitised path.
import type { ResolvedMapLayer } from './mapLayers';
import { applyFloorGroups } from './svgFloors';
import { fetchVerifiedSvgText } from './svgText';

const SVG_NS = 'http://www.w3.org/2000/svg';
const XMLNS_NS = 'http://www.w3.org/2000/xmlns/';

const PLAIN_ELEMENTS = new Set(['g', 'rect', 'line', 'polyline', 'polygon', 'path', 'circle', 'ellipse', 'text', 'tspan', 'title', 'desc']);
const PLAIN_ATTRIBUTES = new Set([
  'id', 'x', 'y', 'x1', 'y1', 'x2', 'y2', 'cx', 'cy', 'r', 'rx', 'ry', 'width', 'height', 'points', 'd', 'viewBox', 'version',
  'fill', 'fill-opacity', 'fill-rule', 'stroke', 'stroke-width', 'stroke-opacity', 'stroke-linejoin', 'stroke-linecap',
  'stroke-dasharray', 'stroke-dashoffset', 'opacity', 'font-family', 'font-size', 'font-weight', 'text-anchor',
  'dominant-baseline', 'transform', 'data-keep-with-group',
]);
// Numbers, colours, names and lists of them: no URL, function, escape, quote or scheme can be spelt with these.
const PLAIN_VALUE = /^[\w#.,%+-]+(?: [\w#.,%+-]+)*$/;
const PLAIN_TRANSFORM = /^(?:(?:matrix|translate|scale|rotate|skewX|skewY)\([\d.,eE+\- ]*\)\s*)+$/;

function plainAttributes(element: Element, isRoot: boolean): boolean {
  for (const attr of Array.from(element.attributes)) {
    if (attr.namespaceURI === XMLNS_NS) {
      if (!isRoot || attr.name !== 'xmlns' || attr.value !== SVG_NS) return false;
      continue;
    }
    if (attr.namespaceURI !== null || !PLAIN_ATTRIBUTES.has(attr.name)) return false;
    // An id named like a document or window property would shadow it (DOM clobbering): the sanitiser drops those.
    if (attr.name === 'id' && (attr.value in document || attr.value in window)) return false;
    if (!(attr.name === 'transform' ? PLAIN_TRANSFORM : PLAIN_VALUE).test(attr.value)) return false;
  }
  return true;
}

/** True when every node of the artwork is one the sanitiser keeps as it stands: nothing there to clean. */
export function isPlainArtwork(root: Element): boolean {
  if (root.namespaceURI !== SVG_NS || root.localName !== 'svg' || !plainAttributes(root, true)) return false;
  const walker = root.ownerDocument.createTreeWalker(root, 0xffffffff);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeType === 3) continue;
    if (node.nodeType !== 1) return false;
    const element = node as Element;
    if (element.namespaceURI !== SVG_NS || !PLAIN_ELEMENTS.has(element.localName) || !plainAttributes(element, false)) return false;
  }
  return true;
}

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
