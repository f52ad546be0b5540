import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { basename, resolve } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { packagedIndex } from '../test/packagedIndex';
import { packagedDatasets } from './packagedDatasets';
import { packagedIndexLoad, packagedIndexText } from './packagedIndexLoad';
import type { PackagedIndexMessage } from './packagedIndexLoader';

const packagedDir = resolve(__dirname, 'packaged');
/** Serves the dataset files from disk by name, as the build serves them. */
const fromDisk = async (url: string) =>
  readFileSync(resolve(packagedDir, basename(new URL(url, 'http://x/').pathname)), 'utf8');

/** A worker stand-in that answers with `message`, fails to start, or cannot be made at all. */
function fakeWorker(behaviour: { message?: PackagedIndexMessage; startError?: boolean; throws?: boolean }) {
  const made: string[] = [];
  const posted: unknown[] = [];
  class FakeWorker {
    onmessage: ((event: MessageEvent) => void) | null = null;
    onerror: ((event: Event) => void) | null = null;
    terminated = false;
    constructor(url: URL) {
      if (behaviour.throws) throw new DOMException('refused', 'SecurityError');
      made.push(String(url));
      queueMicrotask(() => {
        if (behaviour.startError) this.onerror?.(new Event('error', { cancelable: true }));
        else this.onmessage?.({ data: behaviour.message } as MessageEvent);
      });
    }
    postMessage(message: unknown) {
      posted.push(message);
    }
    terminate() {
      this.terminated = true;
    }
  }
  return { FakeWorker, made, posted };
}

async function freshLoader() {
  vi.resetModules();
  return import('./packagedIndexLoader');
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.doUnmock('./packagedIndexLoad');
});

describe('packaged index as data', () => {
  it('assembles the same checked index from the dataset files as from the bundled modules', async () => {
    const load = await packagedIndexLoad(fromDisk);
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
    await expect(packagedIndexLoad(read)).rejects.toThrow(reason);
  });

  describe('from the file the build assembled', () => {
    // The file as the build writes it, and its digest.
    const builtText = JSON.stringify({
      index: packagedIndex,
      artworkCredits: packagedDatasets.mapSource.svgMapSource,
      aerialCredits: packagedDatasets.mapSource.aerialMapSource,
    });
    const digest = (text: string) => createHash('sha256').update(text, 'utf8').digest('hex');
    const url = 'http://127.0.0.1/assets/packaged-index-0123.json';

    it('takes the checked file alone, without fetching a dataset file', async () => {
      const asked: string[] = [];
      const load = await packagedIndexLoad(async (u) => (asked.push(u), builtText), { url, sha256: digest(builtText) });
      expect(asked).toEqual([url]);
      expect(load.index).toEqual(packagedIndex);
      expect(load.artworkCredits).toEqual(packagedDatasets.mapSource.svgMapSource);
    });

    const damaged = builtText.replace('"customs"', '"customz"');
    const invalid = JSON.stringify({ ...JSON.parse(builtText), index: { ...packagedIndex, tasks: 'none' } });
    it.each([
      [
        'a file that differs from what the build digested',
        damaged,
        digest(builtText),
        'Packaged data could not be loaded (Data Index digest mismatch; ',
      ],
      [
        'a digest that is not one',
        builtText,
        'not-a-digest',
        'Packaged data could not be loaded (Invalid Data Index digest; ',
      ],
      ['a file that is not JSON', '{', digest('{'), 'Packaged data could not be loaded (not JSON; '],
      [
        'a file whose index the validator rejects',
        invalid,
        digest(invalid),
        'Bundled Production Data Index failed validation',
      ],
      [
        'a file without its credits',
        JSON.stringify({ index: packagedIndex }),
        digest(JSON.stringify({ index: packagedIndex })),
        'Bundled Production Data Index failed validation',
      ],
    ])('fails on %s', async (_name, text, sha256, reason) => {
      await expect(packagedIndexLoad(async () => text, { url, sha256 })).rejects.toThrow(reason);
      await expect(packagedIndexText(async () => text, { url, sha256 })).rejects.toThrow(reason);
    });

    it("gives the page the checked file's own text, or the assembled index as JSON where the build made none", async () => {
      await expect(packagedIndexText(async () => builtText, { url, sha256: digest(builtText) })).resolves.toBe(
        builtText,
      );
      expect(JSON.parse(await packagedIndexText(fromDisk))).toEqual(await packagedIndexLoad(fromDisk));
    });
  });

  /** Whether every object and array below `value` is frozen. */
  const deeplyFrozen = (value: unknown): boolean =>
    typeof value !== 'object' || value === null || (Object.isFrozen(value) && Object.values(value).every(deeplyFrozen));

  it("takes the worker's index, shares one load between callers and makes it the packaged index, frozen", async () => {
    // What arrives from a worker is the checked text: the page parses it, and nothing of that is frozen yet.
    const posted = JSON.stringify({
      index: packagedIndex,
      artworkCredits: { author: 'a' },
      aerialCredits: { provider: 'p' },
    });
    const { FakeWorker, made } = fakeWorker({ message: { ok: true, text: posted } });
    vi.stubGlobal('Worker', FakeWorker);
    const loader = await freshLoader();
    expect(() => loader.packagedIndexLoaded()).toThrow('before it was loaded');
    const [first, second] = await Promise.all([loader.loadPackagedIndex(), loader.loadPackagedIndex()]);
    expect(first).toBe(second);
    expect(made).toHaveLength(1);
    expect(loader.appBaseRevision()).toEqual({
      mapDataRevision: packagedIndex.mapDataRevision,
      taskDataRevision: packagedIndex.taskDataRevision,
    });
    expect(deeplyFrozen(loader.packagedIndexLoaded())).toBe(true);
  });

  it.each([
    ['is drawn', true],
    ['cannot be drawn', false],
  ])('starts the worker at once and gives it its work only once the first map %s', async (_name, drawn) => {
    const { FakeWorker, made, posted } = fakeWorker({ message: { ok: false, error: 'held' } });
    vi.stubGlobal('Worker', FakeWorker);
    const loader = await freshLoader();
    let settle: () => void = () => undefined;
    const begin = new Promise<void>((resolve, reject) => {
      settle = drawn ? resolve : () => reject(new Error('no artwork'));
    });
    loader.loadPackagedIndex(begin).catch(() => undefined);
    await Promise.resolve();
    expect(made).toHaveLength(1);
    expect(posted).toEqual([]);
    settle();
    await vi.waitFor(() => expect(posted).toEqual([null]));
  });

  it("reports the worker's failure text and may be tried again", async () => {
    const { FakeWorker } = fakeWorker({
      message: { ok: false, error: 'Bundled Production Data Index failed validation' },
    });
    vi.stubGlobal('Worker', FakeWorker);
    const loader = await freshLoader();
    await expect(loader.loadPackagedIndex()).rejects.toThrow('Bundled Production Data Index failed validation');
    vi.stubGlobal(
      'Worker',
      fakeWorker({
        message: { ok: true, text: JSON.stringify({ index: packagedIndex, artworkCredits: {}, aerialCredits: {} }) },
      }).FakeWorker,
    );
    await expect(loader.loadPackagedIndex()).resolves.toMatchObject({ index: packagedIndex });
  });

  it.each([
    ['no worker at all', undefined],
    ['a worker that cannot be made', fakeWorker({ throws: true }).FakeWorker],
    ['a worker that fails to start', fakeWorker({ startError: true }).FakeWorker],
  ])('assembles on the page with %s', async (_name, worker) => {
    vi.stubGlobal('Worker', worker);
    vi.doMock('./packagedIndexLoad', () => ({ packagedIndexLoad: () => packagedIndexLoad(fromDisk) }));
    const loader = await freshLoader();
    await expect(loader.loadPackagedIndex()).resolves.toMatchObject({ index: packagedIndex });
    expect(deeplyFrozen(loader.packagedIndexLoaded())).toBe(true);
  });
});
