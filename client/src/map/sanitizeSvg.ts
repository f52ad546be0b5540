// Cleans map artwork in place before it enters the page. It runs on a parsed,
// inert document (DOMParser output or an imported copy not yet attached), so
// nothing in it has run yet.

const REMOVED_ELEMENTS = new Set(['script', 'foreignobject', 'iframe', 'object', 'embed']);
const ANIMATION_ELEMENTS = new Set(['animate', 'set', 'animatemotion', 'animatetransform', 'discard']);
// Matched on the local name, so xlink:href and href in any other namespace count.
const URL_ATTRIBUTES = new Set(['href']);

// ASCII white space and C0 controls (and DEL) are ignored by URL parsers,
// so "java\tscript:" must read as the script scheme.
// eslint-disable-next-line no-control-regex
const IGNORED_IN_SCHEME = /[\u0000-\u0020\u007f]/g;

/** Only references inside the artwork ("#id") are kept for link-like attributes. */
export function isLocalReference(value: string): boolean {
  return value.replace(IGNORED_IN_SCHEME, '').startsWith('#');
}

function isEventAttribute(localName: string): boolean {
  return localName.toLowerCase().startsWith('on');
}

// url(...) anywhere in style text that points outside the artwork.
const CSS_URL = /url\s*\(\s*(['"]?)(.*?)\1\s*\)/gi;
const CSS_IMPORT = /@import/i;

function hasExternalUrl(css: string): boolean {
  // CSS escapes could spell "url" or a scheme in disguise; refuse escaped text that could.
  if (css.includes('\\') && (/\\[0-9a-f]/i.test(css) || /url|import|expression/i.test(css.replace(/\\/g, '')))) return true;
  for (const match of css.matchAll(CSS_URL)) if (!isLocalReference(match[2])) return true;
  return /expression\s*\(/i.test(css);
}

function cleanStyleText(css: string): string | null {
  if (CSS_IMPORT.test(css) || hasExternalUrl(css)) return null;
  return css;
}

function cleanAttributes(element: Element): void {
  const animation = ANIMATION_ELEMENTS.has(element.localName.toLowerCase());
  for (const attr of Array.from(element.attributes)) {
    const name = attr.localName.toLowerCase();
    if (isEventAttribute(name)) {
      element.removeAttributeNode(attr);
    } else if (URL_ATTRIBUTES.has(name)) {
      if (!isLocalReference(attr.value)) element.removeAttributeNode(attr);
    } else if (name === 'style') {
      if (cleanStyleText(attr.value) === null) element.removeAttributeNode(attr);
    } else if (animation && (name === 'values' || name === 'from' || name === 'to' || name === 'by')) {
      // The animated value is checked by the caller together with its target.
    } else if (/url\s*\(/i.test(attr.value) && hasExternalUrl(attr.value)) {
      // Presentation attributes such as fill="url(https://...)".
      element.removeAttributeNode(attr);
    }
  }
}

function animatesUnsafeTarget(element: Element): boolean {
  const target = (element.getAttribute('attributeName') ?? '').trim().toLowerCase();
  const localTarget = target.includes(':') ? target.slice(target.indexOf(':') + 1) : target;
  return URL_ATTRIBUTES.has(localTarget) || isEventAttribute(localTarget) || localTarget === 'style';
}

function shouldRemove(element: Element): boolean {
  const name = element.localName.toLowerCase();
  if (REMOVED_ELEMENTS.has(name)) return true;
  if (ANIMATION_ELEMENTS.has(name) && animatesUnsafeTarget(element)) return true;
  return name === 'style' && cleanStyleText(element.textContent ?? '') === null;
}

/** Removes everything from the artwork that could run script or reach the network. */
export function sanitizeSvg(root: Element): void {
  const doomed: Element[] = [];
  const walk = (element: Element): void => {
    for (const child of Array.from(element.children)) {
      if (shouldRemove(child)) doomed.push(child);
      else {
        cleanAttributes(child);
        walk(child);
      }
    }
  };
  cleanAttributes(root);
  walk(root);
  for (const element of doomed) element.remove();
}
