import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { basename, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { packagedIndex } from '../test/packagedIndex';
import { packagedDatasets } from './packagedDatasets';
import { packagedIndexFileText } from './packagedIndexFile';
import { builtIndexText, type BuiltIndexSource } from './builtIndexText';
import type { FetchBytes } from './packagedFetch';
import { assembledIndexLoad, packagedIndexLoad } from './packagedIndexLoad';

const packagedDir = resolve(__dirname, 'packaged');
/** The built file loaded as the page loads it, its bytes read through `read`. */
const builtIndexLoad = (built: BuiltIndexSource, read: FetchBytes) =>
  packagedIndexLoad(built, (source) => builtIndexText(source, read));
/** Serves the dataset files from disk by name, as the build serves them. */
const fromDisk = async (url: string) =>
  readFileSync(resolve(packagedDir, basename(new URL(url, 'http://x/').pathname)), 'utf8');

// The file as the build writes it, and its digest.
const builtLoad = {
  index: packagedIndex,
  artworkCredits: packagedDatasets.mapSource.svgMapSource,
  aerialCredits: packagedDatasets.mapSource.aerialMapSource,
};
const builtText = packagedIndexFileText(builtLoad);
const digest = (data: string | Uint8Array) => createHash('sha256').update(data).digest('hex');
/** The file's bytes as the build writes them. */
const gzip = (text: string) => new Uint8Array(gzipSync(text));
/** What the build records of a file it made from `text`. */
const digests = (text: string) => ({ sha256: digest(text), gzipSha256: digest(gzip(text)) });

/** A page fetch that answers every URL through `read`, recording what was asked for. */
function stubFetch(read: (url: string) => Promise<string | Uint8Array>) {
  const asked: string[] = [];
  vi.stubGlobal('fetch', async (url: string) => {
    asked.push(String(url));
    return new Response((await read(String(url))) as BodyInit);
  });
  return asked;
}

/** The loader afresh, with the build's index file named as `built` (or none, as under the development server). */
async function freshLoader(built: { file: string; sha256: string; gzipSha256: string } | null = null) {
  vi.resetModules();
  vi.doMock('./builtIndex', () => ({ builtIndex: built }));
  return import('./packagedIndexLoader');
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.doUnmock('./builtIndex');
});

describe('packaged index as data', () => {
  it('assembles the same checked index from the dataset files as from the bundled modules', async () => {
    const load = await assembledIndexLoad(fromDisk);
    expect(load.index).toEqual(packagedIndex);
    expect(load.artworkCredits.author).toBeTruthy();
  });

  it.each([
    [
      'a missing file',
      async () => {
        throw new Error('Packaged data could not be loaded (404; spawns.json)');
      },
      '(404; spawns.json)',
    ],
    ['a file that is not JSON', async () => '{', 'not JSON'],
    [
      'a file of the wrong shape',
      async (url: string) => (url.includes('task-catalog') ? '{"tasks":[]}' : fromDisk(url)),
      'Bundled Production Data Index failed validation',
    ],
  ])('fails with a reason on %s', async (_name, read, reason) => {
    await expect(assembledIndexLoad(read)).rejects.toThrow(reason);
  });

  describe('from the file the build assembled', () => {
    const url = 'http://127.0.0.1/assets/packaged-index-0123.json.gz';

    it.each([
      ['as the build wrote it', gzip(builtText)],
      ['from a host that sent it with a gzip content encoding, already unpacked', new TextEncoder().encode(builtText)],
    ])('takes the checked file alone, without fetching a dataset file, %s', async (_name, bytes) => {
      const asked: string[] = [];
      const load = await builtIndexLoad({ url, ...digests(builtText) }, async (u) => (asked.push(u), bytes));
      expect(asked).toEqual([url]);
      expect(load.index).toEqual(packagedIndex);
      expect(load.artworkCredits).toEqual(packagedDatasets.mapSource.svgMapSource);
    });

    const damaged = builtText.replace('"customs"', '"customz"');
    const cut = gzip(builtText).slice(0, 4000);
    it.each([
      [
        'a file that differs from what the build digested',
        gzip(damaged),
        digests(builtText),
        'Packaged data could not be loaded (Data Index digest mismatch; ',
      ],
      [
        'a file that differs from what the build digested, unpacked on the way',
        new TextEncoder().encode(damaged),
        digests(builtText),
        'Packaged data could not be loaded (Data Index digest mismatch; ',
      ],
      [
        'a digest that is not one',
        gzip(builtText),
        { sha256: 'not-a-digest', gzipSha256: 'not-a-digest' },
        'Packaged data could not be loaded (Invalid Data Index digest; ',
      ],
      ['a file that is not JSON', gzip('{'), digests('{'), 'Packaged data could not be loaded (not JSON; '],
      [
        'a file without its credits',
        gzip(JSON.stringify({ index: packagedIndex })),
        digests(JSON.stringify({ index: packagedIndex })),
        'Bundled Production Data Index failed validation',
      ],
      [
        'a gzip file cut short',
        cut,
        { sha256: digest(builtText), gzipSha256: digest(cut) },
        'Packaged data could not be loaded (',
      ],
    ])('fails on %s', async (_name, bytes, sums, reason) => {
      await expect(builtIndexLoad({ url, ...sums }, async () => bytes)).rejects.toThrow(reason);
    });
  });

  describe('as the build writes it', () => {
    it('is the text of the assembled index, which the validator accepts, in ASCII alone', () => {
      expect(JSON.parse(builtText)).toEqual(JSON.parse(JSON.stringify(builtLoad)));
      expect(JSON.stringify(builtLoad)).toMatch(/[^ -~]/);
      expect(builtText).toMatch(/^[ -~]*$/);
    });

    it.each([
      ['an index the validator rejects', { ...builtLoad, index: { ...packagedIndex, tasks: 'none' } }],
      ['a file without its credits', { index: packagedIndex }],
    ])('is refused with the start-up failure text for %s', (_name, load) => {
      expect(() => packagedIndexFileText(load as unknown as typeof builtLoad)).toThrow(
        'Bundled Production Data Index failed validation',
      );
    });
  });

  /** Whether every object and array below `value` is frozen. */
  const deeplyFrozen = (value: unknown): boolean =>
    typeof value !== 'object' || value === null || (Object.isFrozen(value) && Object.values(value).every(deeplyFrozen));

  it("fetches the build's file, shares one load between callers and makes it the packaged index, frozen", async () => {
    const asked = stubFetch(async () => gzip(builtText));
    const loader = await freshLoader({ file: 'packaged-index-0123.json.gz', ...digests(builtText) });
    expect(() => loader.packagedIndexLoaded()).toThrow('before it was loaded');
    const [first, second] = await Promise.all([loader.loadPackagedIndex(), loader.loadPackagedIndex()]);
    expect(first).toBe(second);
    expect(asked).toHaveLength(1);
    expect(asked[0]).toMatch(/\/packaged-index-0123\.json\.gz$/);
    expect(first.index).toEqual(packagedIndex);
    expect(loader.appBaseRevision()).toEqual({
      mapDataRevision: packagedIndex.mapDataRevision,
      taskDataRevision: packagedIndex.taskDataRevision,
    });
    expect(deeplyFrozen(loader.packagedIndexLoaded())).toBe(true);
  });

  it.each([
    ['is drawn', true],
    ['cannot be drawn', false],
  ])('fetches nothing until the first map %s', async (_name, drawn) => {
    const asked = stubFetch(fromDisk);
    const loader = await freshLoader();
    let settle: () => void = () => undefined;
    const begin = new Promise<void>((resolve, reject) => {
      settle = drawn ? resolve : () => reject(new Error('no artwork'));
    });
    const loading = loader.loadPackagedIndex(begin);
    await new Promise((done) => setTimeout(done, 0));
    expect(asked).toEqual([]);
    settle();
    await expect(loading).resolves.toMatchObject({ index: packagedIndex });
    expect(asked.length).toBeGreaterThan(0);
  });

  it('takes the file on the page, starting no worker', async () => {
    const asked = stubFetch(async () => gzip(builtText));
    const worker = vi.fn();
    vi.stubGlobal('Worker', worker);
    const loader = await freshLoader({ file: 'packaged-index-0123.json.gz', ...digests(builtText) });
    await expect(loader.loadPackagedIndex()).resolves.toMatchObject({ index: packagedIndex });
    expect(asked).toEqual([expect.stringMatching(/\/packaged-index-0123\.json\.gz$/)]);
    expect(worker).not.toHaveBeenCalled();
  });

  it('reports a failed load and may be tried again', async () => {
    const damaged = builtText.replace('"customs"', '"customz"');
    let text = damaged;
    stubFetch(async () => gzip(text));
    const loader = await freshLoader({ file: 'packaged-index-0123.json.gz', ...digests(builtText) });
    await expect(loader.loadPackagedIndex()).rejects.toThrow('Data Index digest mismatch');
    text = builtText;
    await expect(loader.loadPackagedIndex()).resolves.toMatchObject({ index: packagedIndex });
  });
});
