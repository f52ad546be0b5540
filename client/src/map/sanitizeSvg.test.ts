import { describe, expect, it } from 'vitest';
import { sanitizeSvg } from './sanitizeSvg';

const SVG_NS = 'xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:x="urn:other"';

function clean(body: string, rootAttributes = ''): Element {
  const doc = new DOMParser().parseFromString(`<svg ${SVG_NS} ${rootAttributes}>${body}</svg>`, 'image/svg+xml');
  expect(doc.getElementsByTagName('parsererror')).toHaveLength(0);
  sanitizeSvg(doc.documentElement);
  return doc.documentElement;
}

describe('sanitizeSvg', () => {
  it('removes event attributes in any letter case, on the root and below', () => {
    const root = clean('<g id="G" ONCLICK="x()"><path onMouseOver="x()" d="M0 0"/></g>', 'onload="x()"');
    expect(root.hasAttribute('onload')).toBe(false);
    expect(root.outerHTML).not.toMatch(/on(click|mouseover)/i);
    expect(root.querySelector('path')?.getAttribute('d')).toBe('M0 0');
  });

  it('removes active elements together with their content', () => {
    const root = clean(
      '<script>alert(1)</script><foreignObject><div xmlns="http://www.w3.org/1999/xhtml">x</div></foreignObject>' +
        '<g id="keep"><iframe/><object/><embed/><rect width="1"/></g>',
    );
    expect(root.outerHTML).not.toMatch(/script|foreignObject|iframe|object|embed|<div/i);
    expect(root.querySelector('#keep rect')).not.toBeNull();
  });

  it.each([
    ['https', 'https://evil.example/x.svg'],
    ['script scheme in mixed case', ' JaVaScRiPt:alert(1)'],
    ['script scheme split by a tab', 'java\tscript:alert(1)'],
    ['script scheme behind a control character', '\u0001javascript:alert(1)'],
    ['data', 'data:image/svg+xml,<svg/>'],
    ['relative file', 'other.svg#a'],
  ])('drops an href to %s in every namespace', (_name, value) => {
    // Set through the DOM: XML text cannot carry control characters.
    const doc = new DOMParser().parseFromString(`<svg ${SVG_NS}><a/><use/><use/></svg>`, 'image/svg+xml');
    const [a, use, other] = Array.from(doc.documentElement.children);
    a.setAttribute('href', value);
    use.setAttributeNS('http://www.w3.org/1999/xlink', 'xlink:href', value);
    other.setAttributeNS('urn:other', 'x:href', value);
    sanitizeSvg(doc.documentElement);
    for (const element of [a, use, other]) expect(element.attributes).toHaveLength(0);
  });

  it('keeps references inside the artwork', () => {
    const root = clean('<defs><path id="p"/></defs><use xlink:href="#p"/><use href=" #p"/><rect fill="url(#grad)"/>');
    expect(root.querySelectorAll('use')[0].getAttribute('xlink:href')).toBe('#p');
    expect(root.querySelectorAll('use')[1].getAttribute('href')).toBe(' #p');
    expect(root.querySelector('rect')?.getAttribute('fill')).toBe('url(#grad)');
  });

  it('drops animations that would rewrite links or handlers, and keeps harmless ones', () => {
    const root = clean(
      '<a><animate attributeName="href" values="javascript:alert(1)"/>' +
        '<set attributeName="xlink:href" to="https://evil.example"/>' +
        '<set attributeName="onclick" to="alert(1)"/>' +
        '<animate attributeName="opacity" values="0;1"/></a>',
    );
    const left = Array.from(root.querySelectorAll('a > *')).map((e) => e.getAttribute('attributeName'));
    expect(left).toEqual(['opacity']);
  });

  it('drops external url() and @import in style sheets, style attributes and presentation attributes', () => {
    const root = clean(
      '<style>@import url(https://evil.example/a.css);</style>' +
        '<style>.a{fill:url("https://evil.example/p")}</style>' +
        '<style>.b{fill:u\\72l(https://evil.example/p)}</style>' +
        '<style>.ok{fill:#123456}</style>' +
        '<rect style="fill:url(http://evil.example/x)" fill="url(https://evil.example/y)" stroke="#fff"/>',
    );
    const sheets = Array.from(root.querySelectorAll('style')).map((s) => s.textContent);
    expect(sheets).toEqual(['.ok{fill:#123456}']);
    const rect = root.querySelector('rect')!;
    expect(rect.hasAttribute('style')).toBe(false);
    expect(rect.hasAttribute('fill')).toBe(false);
    expect(rect.getAttribute('stroke')).toBe('#fff');
  });
});
