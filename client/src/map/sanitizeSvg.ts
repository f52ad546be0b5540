// Cleans map artwork in place before it enters the page. It runs on a parsed,
// inert document (DOMParser output or an imported copy not yet attached), so
// nothing in it has run yet.
//
// DOMPurify's SVG profile does the general work (known SVG elements and
// attributes only, no script, no event handlers); on top of it the artwork
// keeps nothing that leaves it: SVG-namespace elements only, links and
// url() references to "#" fragments only, no image-set() or other image
// functions, no animation of links, handlers or URL values, and style sheets
// confined to the artwork's own element.
import DOMPurify, { type Config, type DOMPurify as Purifier } from 'dompurify';

const SVG_NS = 'http://www.w3.org/2000/svg';

/** The attribute that names an artwork root for its scoped style sheets. */
export const ARTWORK_SCOPE_ATTRIBUTE = 'data-artwork-scope';

// ASCII white space and C0 controls (and DEL) are ignored by URL parsers,
// so "java\tscript:" must read as the script scheme.
// eslint-disable-next-line no-control-regex -- the pattern is there to find control characters
const IGNORED_IN_SCHEME = /[\u0000-\u0020\u007f]/g;

/** Only references inside the artwork ("#id") are kept for link-like attributes. */
export function isLocalReference(value: string): boolean {
  return value.replace(IGNORED_IN_SCHEME, '').startsWith('#');
}

const ANIMATION_ELEMENTS = new Set(['animate', 'set', 'animatemotion', 'animatetransform', 'animatecolor', 'discard']);
const ANIMATED_VALUES = new Set(['values', 'from', 'to', 'by']);
// Functions that fetch an image or reach another document.
const CSS_FETCHING_FUNCTION = /(?:^|[^a-z0-9_-])(?:-webkit-)?(?:image-set|image|cross-fade|element|paint|src)\s*\(/i;
const CSS_URL = /url\s*\(\s*(['"]?)(.*?)\1\s*\)/gi;

/**
 * True when CSS or presentation text could load something from outside the
 * artwork: a url() to anything but "#", an image function, @import, an
 * expression, or escapes that could spell any of those.
 */
export function reachesOutside(text: string): boolean {
  if (text.includes('\\')) return true;
  if (/@import|expression\s*\(/i.test(text)) return true;
  if (CSS_FETCHING_FUNCTION.test(text)) return true;
  for (const match of text.matchAll(CSS_URL)) if (!isLocalReference(match[2])) return true;
  // An unterminated or oddly spelt url( is refused rather than read.
  const urls = text.match(/url\s*\(/gi)?.length ?? 0;
  return urls !== Array.from(text.matchAll(CSS_URL)).length;
}

function localName(name: string): string {
  const lower = name.toLowerCase();
  return lower.includes(':') ? lower.slice(lower.indexOf(':') + 1) : lower;
}

function animatesUnsafely(element: Element): boolean {
  const target = localName((element.getAttribute('attributeName') ?? '').trim());
  if (target === 'href' || target.startsWith('on') || target === 'style' || target === 'class') return true;
  for (const name of ANIMATED_VALUES) {
    const value = element.getAttribute(name);
    if (value !== null && (reachesOutside(value) || /url\s*\(/i.test(value))) return true;
  }
  return false;
}

// Style sheets survive only confined to the artwork: each plain style rule,
// as the browser's CSS parser writes it back, inside @scope of the root.
// Other rules (@import, @font-face, @namespace, ...) are dropped.
function scopedSheet(css: string, scope: string): string | null {
  if (typeof CSSStyleSheet !== 'function' || typeof CSSStyleSheet.prototype.replaceSync !== 'function') return null;
  if (!('CSSScopeRule' in globalThis)) return null;
  const sheet = new CSSStyleSheet();
  try {
    sheet.replaceSync(css);
  } catch {
    return null;
  }
  const rules: string[] = [];
  for (const rule of Array.from(sheet.cssRules)) {
    if (!(rule instanceof CSSStyleRule)) continue;
    const text = rule.cssText;
    if (reachesOutside(text) || /url\s*\(/i.test(text.replace(/url\(\s*(['"]?)\s*#[^)'"]*\1\s*\)/gi, ''))) continue;
    rules.push(text);
  }
  if (rules.length === 0) return null;
  return `@scope ([${ARTWORK_SCOPE_ATTRIBUTE}="${scope}"]) {\n${rules.join('\n')}\n}`;
}

function newScope(): string {
  const bytes = new Uint8Array(8);
  globalThis.crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

const CONFIG: Config = {
  USE_PROFILES: { svg: true, svgFilters: true },
  NAMESPACE: SVG_NS,
  // Elements of any other namespace (XHTML placed inside the SVG, MathML) go.
  ALLOWED_NAMESPACES: [SVG_NS],
  // <use> of a symbol inside the artwork; its href is held to "#" below.
  ADD_TAGS: ['use'],
  IN_PLACE: true,
  // Text content of removed elements (script bodies, foreign markup) goes too.
  KEEP_CONTENT: false,
};

let purifier: Purifier | null = null;

function artworkPurifier(): Purifier {
  if (purifier) return purifier;
  const p = DOMPurify(window);
  p.addHook('uponSanitizeAttribute', (_node, data) => {
    const name = localName(data.attrName);
    const value = data.attrValue;
    if (name.startsWith('on')) data.keepAttr = false;
    else if (name === 'href' || name === 'src') data.keepAttr = isLocalReference(value);
    else if (ANIMATED_VALUES.has(name) && /url\s*\(/i.test(value) && reachesOutside(value)) data.keepAttr = false;
    else if (/url\s*\(|image|@import|expression|\\/i.test(value) && reachesOutside(value)) data.keepAttr = false;
    if (data.keepAttr === false) data.forceKeepAttr = false;
  });
  purifier = p;
  return p;
}

/** Removes everything from the artwork that could run script, reach the network or style the page around it. */
export function sanitizeSvg(root: Element): void {
  if (root.namespaceURI !== SVG_NS || root.localName !== 'svg') {
    throw new Error('Map asset is not SVG');
  }
  // Animations the profile keeps (motion, transforms) still must not set a
  // link, a handler or a URL value.
  for (const element of Array.from(root.getElementsByTagName('*'))) {
    if (ANIMATION_ELEMENTS.has(element.localName.toLowerCase()) && animatesUnsafely(element)) element.remove();
  }
  artworkPurifier().sanitize(root, CONFIG);
  // The root's own placement is the map's: no inline style or class of the
  // page's style sheets on it.
  root.removeAttribute('style');
  root.removeAttribute('class');
  const scope = newScope();
  root.setAttribute(ARTWORK_SCOPE_ATTRIBUTE, scope);
  for (const style of Array.from(root.getElementsByTagNameNS(SVG_NS, 'style'))) {
    const scoped = scopedSheet(style.textContent ?? '', scope);
    if (scoped === null) style.remove();
    else {
      style.textContent = scoped;
      for (const attr of Array.from(style.attributes)) style.removeAttributeNode(attr);
    }
  }
}
