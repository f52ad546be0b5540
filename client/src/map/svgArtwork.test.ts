import { createHash } from 'node:crypto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as sanitizer from './sanitizeSvg';
import { applyFloorGroups, fetchVerifiedSvgText, loadMapSvg, sha256Hex } from './svgArtwork';

vi.mock('./sanitizeSvg', async (importOriginal) => {
  const module = await importOriginal<typeof import('./sanitizeSvg')>();
  return { ...module, sanitizeSvg: vi.fn(module.sanitizeSvg) };
});

const digestOf = (text: string) => createHash('sha256').update(text, 'utf8').digest('hex');

const ART = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" onload="alert(1)">
<style>.a{fill:#111111}</style>
<g id="G"><rect width="10" height="10"/></g>
<g id="B1"><script>alert(2)</script><rect width="5" height="5"/></g>
<g id="B1-extra" data-keep-with-group="B1"/>
<g id="2F"/>
</svg>`;

type Reply = { status?: number; body: string };

function serve(replies: Reply[]) {
  const calls: { url: string; cache: RequestCache | undefined }[] = [];
  const fetchMock = vi.fn(async (url: string, init?: RequestInit) => {
    calls.push({ url, cache: init?.cache });
    const reply = replies[Math.min(calls.length - 1, replies.length - 1)];
    return new Response(reply.body, { status: reply.status ?? 200 });
  });
  vi.stubGlobal('fetch', fetchMock);
  return calls;
}

let counter = 0;
const freshUrl = () => `https://maps.example/maps/svg/Test${++counter}.svg`;

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('sha256Hex', () => {
  it('hashes the UTF-8 bytes of the text', async () => {
    expect(await sha256Hex('ÿ map')).toBe(digestOf('ÿ map'));
  });

  it('fails without a cryptography provider', async () => {
    vi.stubGlobal('crypto', undefined);
    await expect(sha256Hex('x')).rejects.toThrow('Map asset integrity check unavailable');
  });
});

describe('fetchVerifiedSvgText', () => {
  it('fetches once through the browser cache with the revision parameter and shares the load', async () => {
    const calls = serve([{ body: ART }]);
    const url = freshUrl();
    const digest = digestOf(ART);
    const [a, b] = await Promise.all([fetchVerifiedSvgText(url, digest), fetchVerifiedSvgText(url, digest)]);
    expect(a).toBe(ART);
    expect(b).toBe(ART);
    expect(calls).toEqual([{ url: `${url}?eft-revision=${digest.slice(0, 16)}`, cache: 'force-cache' }]);
  });

  it('accepts a text that matches only after one reload', async () => {
    const calls = serve([{ body: 'stale' }, { body: ART }]);
    expect(await fetchVerifiedSvgText(freshUrl(), digestOf(ART))).toBe(ART);
    expect(calls.map((c) => c.cache)).toEqual(['force-cache', 'reload']);
  });

  it('fails on a second mismatch naming both digests and the URL as given, then fetches again next time', async () => {
    const calls = serve([{ body: 'tampered' }]);
    const url = freshUrl();
    const expected = digestOf(ART);
    await expect(fetchVerifiedSvgText(url, expected)).rejects.toThrow(
      `Map asset integrity check failed (${digestOf('tampered')} != ${expected}; ${url})`,
    );
    await expect(fetchVerifiedSvgText(url, expected)).rejects.toThrow('integrity check failed');
    expect(calls).toHaveLength(4);
  });

  it('reports a failed request with its status', async () => {
    serve([{ status: 404, body: '' }]);
    await expect(fetchVerifiedSvgText(freshUrl(), null)).rejects.toThrow('Map asset request failed (404)');
  });

  it('takes a text without a digest unchecked', async () => {
    const calls = serve([{ body: 'anything' }]);
    const url = freshUrl();
    expect(await fetchVerifiedSvgText(url, null)).toBe('anything');
    expect(calls[0].url).toBe(url);
  });
});

describe('floor groups', () => {
  const groups = () => {
    const doc = new DOMParser().parseFromString(ART, 'image/svg+xml');
    return doc.documentElement;
  };
  const shown = (root: Element) =>
    Object.fromEntries(
      Array.from(root.querySelectorAll(':scope > g')).map((g) => {
        const style = (g as SVGElement).style;
        return [g.id, style.display === 'none' ? 'hidden' : style.opacity || 'full'];
      }),
    );

  it('shows the floor and its companions in full, the default floor faintly, and hides the rest', () => {
    const root = groups();
    expect(applyFloorGroups(root, 'B1', 'G')).toEqual({ ok: true });
    expect(shown(root)).toEqual({ G: '0.22', B1: 'full', 'B1-extra': 'full', '2F': 'hidden' });
  });

  it('shows only the default floor in full when it is the floor in force', () => {
    const root = groups();
    applyFloorGroups(root, 'B1', 'G');
    applyFloorGroups(root, 'G', 'G');
    expect(shown(root)).toEqual({ G: 'full', B1: 'hidden', 'B1-extra': 'hidden', '2F': 'hidden' });
  });

  it.each([
    ['the floor', '3F', 'G'],
    ['the default floor', 'B1', 'Ground'],
  ])('fails when %s has no group', (_name, floor, defaultFloor) => {
    expect(applyFloorGroups(groups(), floor, defaultFloor)).toEqual({
      ok: false,
      error: 'Verified Map floor layer is missing',
    });
  });
});

describe('loadMapSvg', () => {
  it('gives a sanitised element for the floor', async () => {
    serve([{ body: ART }]);
    const svg = await loadMapSvg(freshUrl(), 'B1', 'G', digestOf(ART));
    expect(svg.ownerDocument).toBe(document);
    expect(svg.hasAttribute('onload')).toBe(false);
    expect(svg.querySelector('script')).toBeNull();
    expect(svg.querySelector<SVGElement>('[id="2F"]')?.style.display).toBe('none');
  });

  // What the sanitiser would keep whole goes in without it, but only when its digest pins it.
  it('takes plain artwork pinned by its digest as it is, and sanitises it when unpinned or not plain', async () => {
    const plain =
      '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><g id="G"><rect width="10" height="10" fill="#111"/></g></svg>';
    vi.mocked(sanitizer.sanitizeSvg).mockClear();
    serve([{ body: plain }]);
    const pinned = await loadMapSvg(freshUrl(), 'G', 'G', digestOf(plain));
    expect(pinned.querySelector('rect')?.getAttribute('fill')).toBe('#111');
    expect(sanitizer.sanitizeSvg).not.toHaveBeenCalled();
    await loadMapSvg(freshUrl(), 'G', 'G', null);
    expect(sanitizer.sanitizeSvg).toHaveBeenCalledTimes(1);
    // Pinned artwork with anything the sanitiser would change still goes through it.
    serve([{ body: ART }]);
    await loadMapSvg(freshUrl(), 'B1', 'G', digestOf(ART));
    expect(sanitizer.sanitizeSvg).toHaveBeenCalledTimes(2);
  });

  it('parses plain pinned artwork once and hands out a fresh copy, floors and all, each time', async () => {
    const plain =
      '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><g id="G"><rect width="10" height="10"/></g><g id="B1"/></svg>';
    serve([{ body: plain }]);
    const url = freshUrl();
    const parse = vi.spyOn(DOMParser.prototype, 'parseFromString');
    try {
      const basement = await loadMapSvg(url, 'B1', 'G', digestOf(plain));
      const ground = await loadMapSvg(url, 'G', 'G', digestOf(plain));
      expect(parse).toHaveBeenCalledTimes(1);
      expect(ground).not.toBe(basement);
      expect(ground.ownerDocument).toBe(document);
      const floors = (svg: Element) => Array.from(svg.children, (g) => (g as SVGElement).style.cssText);
      expect(floors(basement)).toEqual(['opacity: 0.22;', '']);
      expect(floors(ground)).toEqual(['', 'display: none;']);
      // Unpinned, the same text is parsed and sanitised anew.
      vi.mocked(sanitizer.sanitizeSvg).mockClear();
      await loadMapSvg(url, 'G', 'G', null);
      expect(parse).toHaveBeenCalledTimes(2);
      expect(sanitizer.sanitizeSvg).toHaveBeenCalledTimes(1);
    } finally {
      parse.mockRestore();
    }
  });

  it.each([
    ['unparsable text', '<svg', 'Map SVG could not be parsed'],
    ['another root', '<html xmlns="http://www.w3.org/1999/xhtml"/>', 'Map asset is not SVG'],
    [
      'missing floor group',
      '<svg xmlns="http://www.w3.org/2000/svg"><g id="G"/></svg>',
      'Verified Map floor layer is missing',
    ],
  ])('fails on %s', async (_name, body, message) => {
    serve([{ body }]);
    await expect(loadMapSvg(freshUrl(), 'B1', 'G', digestOf(body))).rejects.toThrow(message);
  });
});
