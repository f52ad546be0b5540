import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { isPlainArtwork, loadFirstMapSvg } from './firstMapArtwork';
import type { ResolvedMapLayer } from './mapLayers';
import { ARTWORK_SCOPE_ATTRIBUTE, sanitizeSvg } from './sanitizeSvg';
import * as svgArtwork from './svgArtwork';

vi.mock('./svgArtwork', async (actual) => {
  const module = await actual<typeof import('./svgArtwork')>();
  return { ...module, loadMapSvg: vi.fn(module.loadMapSvg) };
});

const SVG = 'http://www.w3.org/2000/svg';
const artworkDir = join(dirname(fileURLToPath(import.meta.url)), '..', 'data', 'artwork');
const packaged = readdirSync(artworkDir).filter((name) => name.endsWith('.svg'));
const digestOf = (text: string) => createHash('sha256').update(text, 'utf8').digest('hex');
const parse = (text: string) => new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
const serialize = (node: Node) => new XMLSerializer().serializeToString(node);

const plain = (body: string, rootAttributes = '') =>
  `<svg xmlns="${SVG}" viewBox="0 0 10 10" ${rootAttributes}><g id="G"><rect x="1" y="2" width="3" height="4" fill="#3d4a3a"/>${body}</g><g id="B1"/></svg>`;

afterEach(() => {
  vi.unstubAllGlobals();
  vi.mocked(svgArtwork.loadMapSvg).mockClear();
});

describe('isPlainArtwork', () => {
  it.each(packaged)('finds the packaged %s plain, and the sanitiser leaves it as it stands', (name) => {
    const text = readFileSync(join(artworkDir, name), 'utf8');
    const root = parse(text);
    expect(isPlainArtwork(root)).toBe(true);
    const cleaned = root.cloneNode(true) as Element;
    sanitizeSvg(cleaned);
    cleaned.removeAttribute(ARTWORK_SCOPE_ATTRIBUTE);
    expect(serialize(cleaned)).toBe(serialize(root));
  });

  it('finds shapes, text, transforms and floor links plain', () => {
    const body =
      '<line x1="0" y1="0" x2="5" y2="5" stroke="#fff" stroke-dasharray="16 8"/>' +
      '<g id="labels" data-keep-with-group="G" transform="translate(2,3) rotate(-45)"><text x="1" y="1" font-family="sans-serif" text-anchor="middle">Gate &amp; "Dorms" &lt;3</text></g>';
    expect(isPlainArtwork(parse(plain(body)))).toBe(true);
  });

  it.each([
    ['a script', '<script>alert(1)</script>'],
    ['a handler', '<rect onclick="alert(1)"/>'],
    ['a link', '<a href="https://example.com"><rect/></a>'],
    ['a use of a symbol', '<use href="#G"/>'],
    ['an xlink reference', '<rect xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="#G"/>'],
    ['an image', '<image href="https://example.com/a.png"/>'],
    ['foreign markup', '<foreignObject><div xmlns="http://www.w3.org/1999/xhtml">x</div></foreignObject>'],
    ['an element of another namespace', '<h:p xmlns:h="http://www.w3.org/1999/xhtml">x</h:p>'],
    ['a style sheet', '<style>rect{fill:red}</style>'],
    ['an inline style', '<rect style="fill:red"/>'],
    ['a class', '<rect class="leaflet-pane"/>'],
    ['an animation', '<animate attributeName="fill" to="red"/>'],
    ['a nested svg', '<svg><rect/></svg>'],
    ['a paint reference', '<rect fill="url(#G)"/>'],
    ['a paint fetch', '<rect fill="url(https://example.com/x)"/>'],
    ['a function in a paint value', '<rect fill="image(x.png)"/>'],
    ['an escape in a value', '<rect fill="\\75 rl(x)"/>'],
    ['a scheme in a value', '<rect id="javascript:x"/>'],
    ['an id that shadows a document property', '<g id="cookie"/>'],
    ['an id that shadows a window property', '<g id="location"/>'],
    ['a transform carrying more', '<g transform="translate(1) url(x)"/>'],
    ['a value with outer white space', '<rect fill=" #fff"/>'],
    ['an xml attribute', '<text xml:space="preserve">x</text>'],
    ['a comment', '<!-- x -->'],
    ['a processing instruction', '<?x y?>'],
  ])('refuses %s', (_name, body) => {
    const root = parse(plain(body));
    expect(root.getElementsByTagName('parsererror')).toHaveLength(0);
    expect(isPlainArtwork(root)).toBe(false);
  });

  it.each([
    ['a handler on the root', plain('', 'onload="alert(1)"')],
    ['another namespace declared on the root', plain('', 'xmlns:xlink="http://www.w3.org/1999/xlink"')],
    ['a root outside the SVG namespace', '<svg xmlns="urn:other"><g id="G"/></svg>'],
  ])('refuses %s', (_name, text) => {
    expect(isPlainArtwork(parse(text))).toBe(false);
  });
});

type Reply = { body: string };

function serve(reply: Reply) {
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => new Response(reply.body, { status: 200 })),
  );
}

let counter = 0;
const layerFor = (text: string | null, floor = 'G'): ResolvedMapLayer => ({
  kind: 'svg',
  url: `https://maps.example/first/Test${++counter}.svg`,
  sourceSha256: text === null ? null : digestOf(text),
  layerId: floor,
  defaultLayerId: 'G',
  tileSize: null,
  minZoom: null,
  maxZoom: null,
});

describe('loadFirstMapSvg', () => {
  it('places verified plain artwork without the sanitiser, floors applied', async () => {
    const text = plain('<text x="1" y="1">Gate</text>');
    serve({ body: text });
    const root = await loadFirstMapSvg(layerFor(text, 'B1'));
    expect(svgArtwork.loadMapSvg).not.toHaveBeenCalled();
    expect(root.ownerDocument).toBe(document);
    expect((root.querySelector('#G') as SVGElement).style.opacity).toBe('0.22');
    expect(root.querySelector('text')?.textContent).toBe('Gate');
  });

  it('cleans artwork that is not plain as every artwork is cleaned', async () => {
    const text = plain('<script>alert(1)</script><rect onclick="alert(2)" fill="#fff"/>');
    serve({ body: text });
    const root = await loadFirstMapSvg(layerFor(text));
    expect(svgArtwork.loadMapSvg).toHaveBeenCalledTimes(1);
    expect(root.querySelector('script')).toBeNull();
    expect(serialize(root)).not.toContain('onclick');
    expect(root.getAttribute(ARTWORK_SCOPE_ATTRIBUTE)).not.toBeNull();
  });

  it('takes the sanitised path for artwork without a digest', async () => {
    const text = plain('');
    serve({ body: text });
    await loadFirstMapSvg(layerFor(null));
    expect(svgArtwork.loadMapSvg).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a digest that does not match', plain(''), plain('<rect/>'), 'G', /Map asset integrity check failed/],
    [
      'text that is not XML',
      '<svg xmlns="http://www.w3.org/2000/svg"><g id="G">',
      null,
      'G',
      /Map SVG could not be parsed/,
    ],
    ['a missing floor', plain(''), null, '3F', /Verified Map floor layer is missing/],
  ])('fails on %s', async (_name, body, pinned, floor, error) => {
    serve({ body });
    await expect(loadFirstMapSvg(layerFor(pinned ?? body, floor))).rejects.toThrow(error);
  });
});
