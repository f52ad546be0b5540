import { describe, expect, it } from 'vitest';
import { ARTWORK_SCOPE_ATTRIBUTE, reachesOutside, sanitizeSvg } from './sanitizeSvg';

const SVG = 'http://www.w3.org/2000/svg';
const XLINK = 'http://www.w3.org/1999/xlink';
const NAMESPACES =
  `xmlns="${SVG}" xmlns:xlink="${XLINK}" xmlns:x="urn:other" ` +
  'xmlns:h="http://www.w3.org/1999/xhtml" xmlns:m="http://www.w3.org/1998/Math/MathML" xmlns:s="http://www.w3.org/2000/svg"';

function clean(body: string, rootAttributes = ''): Element {
  const doc = new DOMParser().parseFromString(`<svg ${NAMESPACES} ${rootAttributes}>${body}</svg>`, 'image/svg+xml');
  expect(doc.getElementsByTagName('parsererror')).toHaveLength(0);
  sanitizeSvg(doc.documentElement);
  return doc.documentElement;
}

/** Everything left in the artwork that could act or reach outside it. */
function leaks(root: Element): string[] {
  const found: string[] = [];
  for (const element of [root, ...Array.from(root.getElementsByTagName('*'))]) {
    const name = element.localName;
    if (element.namespaceURI !== SVG) found.push(`foreign element ${element.namespaceURI} ${name}`);
    if (
      ['script', 'foreignObject', 'iframe', 'object', 'embed', 'set', 'animate', 'handler', 'listener'].includes(name)
    ) {
      found.push(`element ${name}`);
    }
    if (name === 'style') {
      const text = element.textContent ?? '';
      const scope = root.getAttribute(ARTWORK_SCOPE_ATTRIBUTE);
      if (!text.startsWith(`@scope ([${ARTWORK_SCOPE_ATTRIBUTE}="${scope}"]) {`) || !text.endsWith('}'))
        found.push(`unscoped style ${text}`);
      if (reachesOutside(text)) found.push(`style reaching out ${text}`);
    }
    for (const attr of Array.from(element.attributes)) {
      const local = attr.localName.toLowerCase();
      if (local.startsWith('on')) found.push(`handler ${attr.name}`);
      if ((local === 'href' || local === 'src' || local === 'srcset') && !attr.value.trim().startsWith('#'))
        found.push(`link ${attr.name}=${attr.value}`);
      if (reachesOutside(attr.value)) found.push(`value ${attr.name}=${attr.value}`);
    }
  }
  return found;
}

const EVIL = 'http://evil.example';

describe('sanitizeSvg against hostile artwork', () => {
  // Each case is one way artwork has been seen, or is known, to act or fetch.
  it.each([
    ['an XHTML meta refresh', `<h:meta http-equiv="refresh" content="0;url=${EVIL}/away"/>`],
    ['an XHTML image with src and srcset', `<h:img src="${EVIL}/a.png" srcset="${EVIL}/b.png 2x"/>`],
    ['an XHTML video poster', `<h:video poster="${EVIL}/p.png"/>`],
    ['an XHTML audio source', `<h:audio src="${EVIL}/a.mp3" autoplay="autoplay"/>`],
    ['an XHTML image input', `<h:input type="image" src="${EVIL}/i.png"/>`],
    ['an XHTML frame', `<h:frame src="${EVIL}/f"/>`],
    ['an XHTML style sheet link', `<h:link rel="stylesheet" href="${EVIL}/s.css"/>`],
    ['an XHTML base and form', `<h:base href="${EVIL}/"/><h:form action="${EVIL}/f"><h:button>x</h:button></h:form>`],
    ['XHTML wrapped around SVG', `<h:div><rect width="1" onclick="x()"/></h:div>`],
    ['MathML with a link', `<m:math><m:mi xlink:href="${EVIL}/m">x</m:mi></m:math>`],
    ['an SVG-prefixed script', '<s:script>window.attack = 1</s:script>'],
    ['a script', '<script>window.attack = 1</script>'],
    ['a foreignObject with HTML', `<foreignObject><h:iframe src="${EVIL}/"/></foreignObject>`],
    ['iframe, object and embed', `<iframe src="${EVIL}/"/><object data="${EVIL}/"/><embed src="${EVIL}/"/>`],
    ['event handlers in any letter case', '<g ONCLICK="x()"><path onMouseOver="x()" d="M0 0"/></g>'],
    ['an image from outside', `<image href="${EVIL}/x.png" width="1" height="1"/><image xlink:href="${EVIL}/y.png"/>`],
    ['a use of an outside sprite', `<use href="${EVIL}/sprite.svg#a"/>`],
    ['a filter image from outside', `<filter id="f"><feImage href="${EVIL}/f.png"/></filter>`],
    [
      'links to the script scheme and data',
      '<a href=" JaVaScRiPt:alert(1)"><rect width="1"/></a><a xlink:href="data:text/html,x"/>',
    ],
    [
      'a gradient and pattern inheriting from outside',
      `<linearGradient href="${EVIL}/g.svg#g"/><pattern xlink:href="${EVIL}/p.svg#p"/>`,
    ],
    ['a link in another namespace', `<a x:href="${EVIL}/"/>`],
    ['image-set in a style attribute', `<rect style="fill: image-set('${EVIL}/x.png' 1x)"/>`],
    [
      '-webkit-image-set and cross-fade',
      `<rect style="fill: -webkit-image-set(url(${EVIL}/a.png) 1x)"/><rect style="fill: cross-fade(url(#a), url(${EVIL}/b.png))"/>`,
    ],
    [
      'url() in presentation attributes',
      `<rect filter="url(${EVIL}/f.svg#f)" mask="url('${EVIL}#m')" clip-path="url(${EVIL}#c)" cursor="url(${EVIL}/c.cur), auto" marker-end="url(${EVIL}#m)"/>`,
    ],
    ['an escaped url in a style attribute', `<rect style="fill: u\\72l(${EVIL}/p)"/>`],
    ['set to an outside filter', `<rect><set attributeName="filter" to="url(${EVIL}/f.svg#f)"/></rect>`],
    ['animate from an outside mask', `<rect><animate attributeName="mask" from="url(${EVIL}#m)" to="none"/></rect>`],
    [
      'animate values through an outside clip path',
      `<rect><animate attributeName="clip-path" values="url(#a);url(${EVIL}#c)"/></rect>`,
    ],
    [
      'animations of links and handlers',
      `<a><animate attributeName="href" values="javascript:alert(1)"/><set attributeName="xlink:href" to="${EVIL}"/><set attributeName="onclick" to="alert(1)"/></a>`,
    ],
    [
      'a motion path from outside',
      `<rect><animateMotion dur="1s"><mpath href="${EVIL}/p.svg#p"/></animateMotion></rect>`,
    ],
    ['a transform animation of a link', `<rect><animateTransform attributeName="href" to="${EVIL}"/></rect>`],
    [
      'an SVG font from outside',
      `<font-face><font-face-src><font-face-uri xlink:href="${EVIL}/f.svg#f"/></font-face-src></font-face>`,
    ],
    ['a text reference from outside', `<text><tref xlink:href="${EVIL}/t.svg#t"/></text>`],
    ['a page-wide style sheet', '<style>body{display:none} :root{visibility:hidden}</style>'],
    ['an escape from a style block', '<style>} body{display:none} @scope (html) {</style>'],
    [
      'style sheet imports and outside urls',
      `<style>@import url(${EVIL}/a.css); .a{fill:url("${EVIL}/p")} .b{fill:u\\72l(${EVIL}/p)} .c{fill:image-set("${EVIL}/i.png" 1x)}</style>`,
    ],
    [
      'a style sheet font from outside',
      `<style>@font-face{font-family:x;src:url(${EVIL}/f.woff)} text{font-family:x}</style>`,
    ],
  ])('%s', (_name, body) => {
    const root = clean(body);
    expect(leaks(root)).toEqual([]);
  });

  it('removes handlers, inline style and class from the root', () => {
    const root = clean(
      '<rect width="1"/>',
      'onload="x()" style="position:fixed;inset:0;z-index:9999" class="app-shell" viewBox="0 0 10 10"',
    );
    expect(root.hasAttribute('onload')).toBe(false);
    expect(root.hasAttribute('style')).toBe(false);
    expect(root.hasAttribute('class')).toBe(false);
    expect(root.getAttribute('viewBox')).toBe('0 0 10 10');
  });

  it('drops an href to any outside address, set through the DOM in every namespace', () => {
    for (const value of [
      `${EVIL}/x.svg`,
      ' JaVaScRiPt:alert(1)',
      'java\tscript:alert(1)',
      '\u0001javascript:alert(1)',
      'data:image/svg+xml,<svg/>',
      'other.svg#a',
    ]) {
      // XML text cannot carry control characters.
      const doc = new DOMParser().parseFromString(`<svg ${NAMESPACES}><a/><use/><use/></svg>`, 'image/svg+xml');
      const [a, use, other] = Array.from(doc.documentElement.children);
      a.setAttribute('href', value);
      use.setAttributeNS(XLINK, 'xlink:href', value);
      other.setAttributeNS('urn:other', 'x:href', value);
      sanitizeSvg(doc.documentElement);
      expect(leaks(doc.documentElement)).toEqual([]);
    }
  });
});

describe('sanitizeSvg keeps the artwork', () => {
  it('keeps floor groups, text, references inside the artwork and data attributes', () => {
    const root = clean(
      '<title>Map</title><defs><path id="p" d="M0 0L1 1"/><linearGradient id="grad"><stop offset="0"/></linearGradient></defs>' +
        '<g id="Ground_Level" data-keep-with-group="Other"><use xlink:href="#p"/><use href=" #p"/>' +
        '<rect fill="url(#grad)" stroke="#fff" width="2" height="2"/><text x="1" y="1" font-size="3">Gate 3</text>' +
        '<polyline points="0,0 1,1" stroke-width="0.5"/></g>',
    );
    expect(root.querySelectorAll('use')[0].getAttribute('xlink:href')).toBe('#p');
    expect(root.querySelectorAll('use')[1].getAttribute('href')).toBe('#p');
    expect(root.querySelector('rect')?.getAttribute('fill')).toBe('url(#grad)');
    expect(root.querySelector('rect')?.getAttribute('stroke')).toBe('#fff');
    expect(root.querySelector('text')?.textContent).toBe('Gate 3');
    expect(root.querySelector('g')?.getAttribute('data-keep-with-group')).toBe('Other');
    expect(root.querySelector('polyline')?.getAttribute('points')).toBe('0,0 1,1');
    expect(root.querySelector('title')?.textContent).toBe('Map');
  });

  it('keeps a style sheet, confined to the artwork root, without its outside parts', () => {
    const root = clean(
      `<style>.road{stroke:#123456} @import url(${EVIL}/a.css); .x{fill:url(${EVIL}/p)} .g{fill:url(#grad)}</style><rect class="road"/>`,
    );
    const scope = root.getAttribute(ARTWORK_SCOPE_ATTRIBUTE);
    expect(scope).toMatch(/^[0-9a-f]{16}$/);
    const text = root.querySelector('style')?.textContent ?? '';
    expect(text.startsWith(`@scope ([${ARTWORK_SCOPE_ATTRIBUTE}="${scope}"]) {`)).toBe(true);
    expect(text).toMatch(/\.road \{ stroke: (#123456|rgb\(18, 52, 86\)); \}/);
    expect(text).toContain('.g');
    expect(text).not.toContain('evil');
    expect(root.querySelector('rect')?.getAttribute('class')).toBe('road');
  });

  it('gives every artwork copy its own scope', () => {
    expect(clean('<rect/>').getAttribute(ARTWORK_SCOPE_ATTRIBUTE)).not.toBe(
      clean('<rect/>').getAttribute(ARTWORK_SCOPE_ATTRIBUTE),
    );
  });
});
