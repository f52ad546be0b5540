// Plain artwork: shapes, groups and text with number, colour and name values, which the artwork sanitiser keeps
// whole. Both the first map's fast path and the full sanitised path ask it, so it sits apart from either.
const SVG_NS = 'http://www.w3.org/2000/svg';
const XMLNS_NS = 'http://www.w3.org/2000/xmlns/';

const PLAIN_ELEMENTS = new Set([
  'g',
  'rect',
  'line',
  'polyline',
  'polygon',
  'path',
  'circle',
  'ellipse',
  'text',
  'tspan',
  'title',
  'desc',
]);
const PLAIN_ATTRIBUTES = new Set([
  'id',
  'x',
  'y',
  'x1',
  'y1',
  'x2',
  'y2',
  'cx',
  'cy',
  'r',
  'rx',
  'ry',
  'width',
  'height',
  'points',
  'd',
  'viewBox',
  'version',
  'fill',
  'fill-opacity',
  'fill-rule',
  'stroke',
  'stroke-width',
  'stroke-opacity',
  'stroke-linejoin',
  'stroke-linecap',
  'stroke-dasharray',
  'stroke-dashoffset',
  'opacity',
  'font-family',
  'font-size',
  'font-weight',
  'text-anchor',
  'dominant-baseline',
  'transform',
  'data-keep-with-group',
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
    if (element.namespaceURI !== SVG_NS || !PLAIN_ELEMENTS.has(element.localName) || !plainAttributes(element, false))
      return false;
  }
  return true;
}
