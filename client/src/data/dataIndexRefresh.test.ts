import { beforeEach, describe, expect, it } from 'vitest';
import { currentDataIndex, setCurrentDataIndex } from './currentIndex';
import { createDataIndexRefresher, dataIndexEndpoints, type DataIndexRefreshTarget } from './dataIndexRefresh';
import type { DataIndexStatus } from './dataIndexStatus';
import { dataIndexForRevision, updateDataIndex } from './dataIndexUpdate';
import { fallbackMapManifests } from './manifests';
import { packagedIndex } from '../test/packagedIndex';
import { dataIndexKey, loadStoredDataIndex, saveStoredDataIndex } from './storedIndex';
import {
  MemoryStorage,
  endlessBody,
  fakeHost,
  json,
  never,
  newerIndex,
  revisionFor,
  sha256,
  text,
  type Route,
} from '../test/dataIndexFakes';
import type { DataIndex } from './types';
import { parseVerifiedDataIndex } from './verifiedIndex';

const REV = 'http://127.0.0.1:9/data/v2/production-data-index-revision.json';
const IDX = 'http://127.0.0.1:9/data/v2/production-data-index.json';
const endpoints = { revisionUrl: REV, indexUrl: IDX };

beforeEach(() => setCurrentDataIndex(packagedIndex));

function recordingTarget(room = false) {
  const statuses: DataIndexStatus[] = [];
  const changed: DataIndex[] = [];
  const held: DataIndex[] = [];
  const target: DataIndexRefreshTarget = {
    setStatus: (s) => statuses.push(s),
    roomIndexActive: () => room,
    indexChanged: (ix) => changed.push(ix),
    holdForNextSession: (ix) => held.push(ix),
  };
  return { target, statuses, changed, held };
}

function refresherFor(
  routes: Record<string, Route>,
  storage = new MemoryStorage(),
  extra: { indexTimeoutMs?: number; revisionTimeoutMs?: number } = {},
) {
  const host = fakeHost(routes);
  const refresh = createDataIndexRefresher({ hasPageWindow: true, endpoints, fetch: host.fetch, storage, ...extra });
  return { refresh, host, storage };
}

const newer = newerIndex();
const newerText = JSON.stringify(newer);

describe('parseVerifiedDataIndex', () => {
  it('parses only text whose SHA-256 matches', async () => {
    const body = '{"a":"\u00e9"}';
    await expect(parseVerifiedDataIndex(body, sha256(body))).resolves.toEqual({ a: '\u00e9' });
    await expect(parseVerifiedDataIndex(`${body} `, sha256(body))).rejects.toThrow('Data Index digest mismatch');
    await expect(parseVerifiedDataIndex(body, sha256(body).toUpperCase())).rejects.toThrow('Invalid Data Index digest');
    await expect(parseVerifiedDataIndex(body, sha256(body).slice(1))).rejects.toThrow('Invalid Data Index digest');
    await expect(parseVerifiedDataIndex('{', sha256('{'))).rejects.toThrow(SyntaxError);
  });
});

describe('updateDataIndex', () => {
  const announced = { mapDataRevision: newer.mapDataRevision, taskDataRevision: newer.taskDataRevision };

  it('does not download when nothing differs', async () => {
    let downloads = 0;
    const result = await updateDataIndex(
      packagedIndex,
      packagedIndex,
      async () => (downloads += 1),
      new MemoryStorage(),
    );
    expect(result).toEqual({ index: packagedIndex, updated: false });
    expect(downloads).toBe(0);
  });

  const failures: [string, () => Promise<unknown>, string][] = [
    [
      'download throws',
      async () => {
        throw new Error('Data Index download failed (500)');
      },
      'Data Index download failed (500)',
    ],
    [
      'download throws without a text',
      async () => {
        throw new Error('');
      },
      'Data Index update failed',
    ],
    ['invalid index', async () => ({ ...newer, tasks: null }), 'Downloaded Data Index failed validation'],
    [
      'classification 1',
      async () => newerIndex((ix) => (ix.spawnClassificationVersion = 1)),
      'Spawn classification downgrade rejected',
    ],
    [
      'classification absent',
      async () =>
        newerIndex((ix) => {
          delete ix.spawnClassificationVersion;
          for (const s of ix.spawnPoints as Record<string, unknown>[]) delete s.evidenceStatus;
        }),
      'Spawn classification downgrade rejected',
    ],
    [
      'status unavailable',
      async () => newerIndex((ix) => (ix.status = 'unavailable')),
      'Downloaded Data Index is not available',
    ],
    [
      'other revisions',
      async () => newerIndex((ix) => (ix.taskDataRevision = 'v0.9.4')),
      'Downloaded Data Index revision mismatch',
    ],
  ];
  it.each(failures)('keeps the current index when the %s', async (_name, download, error) => {
    const storage = new MemoryStorage();
    const result = await updateDataIndex(packagedIndex, announced, download, storage);
    expect(result).toEqual({ index: packagedIndex, updated: false, error });
    expect(storage.items.size).toBe(0);
  });

  it("refuses a classification below the current index's", async () => {
    const v3 = newerIndex((ix) => (ix.spawnClassificationVersion = 3));
    const result = await updateDataIndex(
      v3,
      { mapDataRevision: 'm', taskDataRevision: 't' },
      async () =>
        newerIndex((ix) => {
          ix.mapDataRevision = 'm';
          ix.taskDataRevision = 't';
        }),
      new MemoryStorage(),
    );
    expect(result.error).toBe('Spawn classification downgrade rejected');
  });

  it('stores and returns a newer index; a save error fails the update', async () => {
    const storage = new MemoryStorage();
    const ok = await updateDataIndex(
      packagedIndex,
      announced,
      async () => newerIndex(),
      storage,
      () => new Date(0),
    );
    expect(ok.updated).toBe(true);
    expect(loadStoredDataIndex(storage)?.savedAt).toBe('1970-01-01T00:00:00.000Z');
    storage.failSetItem = () => true;
    const failed = await updateDataIndex(packagedIndex, announced, async () => newerIndex(), storage);
    expect(failed).toMatchObject({ index: packagedIndex, updated: false });
    expect(failed.error).toMatch(/QuotaExceededError/);
  });
});

describe('dataIndexForRevision', () => {
  it('returns the index itself when both revisions match', () => {
    expect(dataIndexForRevision(packagedIndex, { ...packagedIndex })).toBe(packagedIndex);
  });

  it('keeps map points but no tasks when only the task revision differs', () => {
    const reduced = dataIndexForRevision(packagedIndex, {
      mapDataRevision: packagedIndex.mapDataRevision,
      taskDataRevision: 'v9',
    });
    expect(reduced).toMatchObject({
      status: 'unavailable',
      taskDataRevision: 'v9',
      revision: `${packagedIndex.mapDataRevision}/v9`,
      tasks: [],
    });
    expect(reduced.spawnPoints).toBe(packagedIndex.spawnPoints);
    expect(reduced.mapManifests).toBe(packagedIndex.mapManifests);
    expect(reduced.spawnClassificationVersion).toBe(2);
    expect(Object.isFrozen(reduced)).toBe(true);
  });

  it('shows the placeholder maps with no points when the map revision differs', () => {
    const reduced = dataIndexForRevision(packagedIndex, {
      mapDataRevision: 'm2',
      taskDataRevision: packagedIndex.taskDataRevision,
    });
    expect(reduced.mapManifests).toBe(fallbackMapManifests);
    expect([
      reduced.tasks,
      reduced.spawnPoints,
      reduced.extractPoints,
      reduced.transitPoints,
      reduced.unavailableTransits,
    ]).toEqual([[], [], [], [], []]);
  });
});

describe('refreshDataIndex', () => {
  const good = json(revisionFor(newer, newerText));

  it('reports current after one revision request when nothing is newer', async () => {
    const { refresh, host, storage } = refresherFor({ [REV]: json(revisionFor(packagedIndex, 'unused')) });
    const { target, statuses } = recordingTarget();
    await refresh(target);
    expect(statuses).toEqual([{ kind: 'checking' }, { kind: 'current' }]);
    expect(host.calls).toEqual([`no-cache ${REV}`]);
    expect(storage.items.size).toBe(0);
  });

  it('downloads, stores and puts a newer index in force', async () => {
    const { refresh, host, storage } = refresherFor({ [REV]: good, [IDX]: text(newerText) });
    const { target, statuses, changed } = recordingTarget();
    const outcome = await refresh(target);
    expect(outcome).toEqual({ status: { kind: 'updated' }, error: undefined, committed: true });
    expect(statuses.at(-1)).toEqual({ kind: 'updated' });
    expect(host.calls).toEqual([`no-cache ${REV}`, `no-cache ${IDX}`]);
    expect(currentDataIndex().mapDataRevision).toBe(newer.mapDataRevision);
    expect(changed).toHaveLength(1);
    expect(loadStoredDataIndex(storage)?.index.mapDataRevision).toBe(newer.mapDataRevision);
  });

  it('holds a newer index for the next session while a Room index is set', async () => {
    const { refresh, storage } = refresherFor({ [REV]: good, [IDX]: text(newerText) });
    const { target, statuses, held, changed } = recordingTarget(true);
    await refresh(target);
    expect(statuses.at(-1)).toEqual({ kind: 'next-session' });
    expect(held).toHaveLength(1);
    expect(changed).toHaveLength(0);
    expect(currentDataIndex()).toBe(packagedIndex);
    expect(storage.items.has(dataIndexKey)).toBe(true);
  });

  const withSha = (body: string, override: Record<string, unknown> = {}) => json(revisionFor(newer, body, override));
  const classOne = JSON.stringify(newerIndex((ix) => (ix.spawnClassificationVersion = 1)));
  const unavailable = JSON.stringify(newerIndex((ix) => (ix.status = 'unavailable')));
  const mismatch = JSON.stringify(newerIndex((ix) => (ix.mapDataRevision = 'private-alpha-other')));
  const scenarios: [string, Record<string, Route>, DataIndexStatus['kind'], RegExp][] = [
    ['revision answers 503', { [REV]: text('busy', 503) }, 'offline', /^revision check failed \(503\)$/],
    ['revision host unreachable', {}, 'offline', /fetch failed/],
    [
      'index answers 404',
      { [REV]: good, [IDX]: text('missing', 404) },
      'offline',
      /^Data Index download failed \(404\)$/,
    ],
    [
      'index one byte off',
      { [REV]: good, [IDX]: text(newerText.replace('"status":"available"', '"status":"available" ')) },
      'failed',
      /^Data Index digest mismatch$/,
    ],
    [
      'digest missing',
      { [REV]: json({ mapDataRevision: 'a', taskDataRevision: 'b' }) },
      'failed',
      /^invalid revision response$/,
    ],
    [
      'digest in upper case',
      { [REV]: withSha(newerText, { indexSha256: sha256(newerText).toUpperCase() }) },
      'failed',
      /^invalid revision response$/,
    ],
    ['revision not JSON', { [REV]: text('<html>') }, 'failed', /^invalid revision response$/],
    ['revision an array', { [REV]: json([1]) }, 'failed', /^invalid revision response$/],
    ['index not JSON', { [REV]: withSha('<html>'), [IDX]: text('<html>') }, 'failed', /JSON/],
    [
      'classification 1',
      { [REV]: withSha(classOne), [IDX]: text(classOne) },
      'failed',
      /^Spawn classification downgrade rejected$/,
    ],
    [
      'index unavailable',
      { [REV]: withSha(unavailable), [IDX]: text(unavailable) },
      'failed',
      /^Downloaded Data Index is not available$/,
    ],
    [
      'revision mismatch',
      { [REV]: withSha(mismatch), [IDX]: text(mismatch) },
      'failed',
      /^Downloaded Data Index revision mismatch$/,
    ],
    ['revision over 64 KiB', { [REV]: text(`{"x":"${'a'.repeat(64 * 1024)}"}`) }, 'failed', /larger than 65536 bytes/],
  ];
  it.each(scenarios)('%s: status %s and the index in force stays', async (_name, routes, kind, error) => {
    const storage = new MemoryStorage();
    saveStoredDataIndex(storage, packagedIndex, new Date(0));
    const before = storage.items.get(dataIndexKey);
    const { refresh } = refresherFor(routes, storage);
    const { target, statuses } = recordingTarget();
    const outcome = await refresh(target);
    expect(statuses).toEqual([{ kind: 'checking' }, { kind }]);
    expect(outcome.error).toMatch(error);
    expect(currentDataIndex()).toBe(packagedIndex);
    expect(storage.items.get(dataIndexKey)).toBe(before);
  });

  it('fails an index body over 16 MiB without reading it all', async () => {
    let pulled = 0;
    const chunk = new Uint8Array(1024 * 1024).fill(32);
    const huge: Route = () =>
      new Response(
        new ReadableStream<Uint8Array>({
          pull(c) {
            pulled += 1;
            c.enqueue(chunk);
          },
        }),
        { status: 200 },
      );
    const { refresh } = refresherFor({ [REV]: good, [IDX]: huge });
    const { target, statuses } = recordingTarget();
    const outcome = await refresh(target);
    expect(statuses.at(-1)).toEqual({ kind: 'failed' });
    expect(outcome.error).toMatch(/larger than 16777216 bytes/);
    expect(pulled).toBeLessThan(20);
  });

  it('gives up on a revision host that never answers (offline) and an index that never ends (failed)', async () => {
    const a = refresherFor({ [REV]: never }, new MemoryStorage(), { revisionTimeoutMs: 20 });
    const ta = recordingTarget();
    expect((await a.refresh(ta.target)).error).toMatch(/revision check timed out/);
    expect(ta.statuses.at(-1)).toEqual({ kind: 'offline' });
    const b = refresherFor({ [REV]: good, [IDX]: endlessBody }, new MemoryStorage(), { indexTimeoutMs: 20 });
    const tb = recordingTarget();
    expect((await b.refresh(tb.target)).error).toMatch(/Data Index download timed out/);
    expect(tb.statuses.at(-1)).toEqual({ kind: 'failed' });
  });

  it('ends as failed and keeps the old copy when storage throws on save', async () => {
    const storage = new MemoryStorage();
    saveStoredDataIndex(storage, packagedIndex, new Date(0));
    const before = storage.items.get(dataIndexKey);
    storage.failSetItem = () => true;
    const { refresh } = refresherFor({ [REV]: good, [IDX]: text(newerText) }, storage);
    const { target, statuses } = recordingTarget();
    await refresh(target);
    expect(statuses.at(-1)).toEqual({ kind: 'failed' });
    expect(storage.items.get(dataIndexKey)).toBe(before);
    expect(currentDataIndex()).toBe(packagedIndex);
  });

  it('reads the endpoint settings, and answers local or failed without requests', async () => {
    expect(dataIndexEndpoints({ VITE_HALVANE_DATA_REVISION_URL: '  https://d.example/r.json \n' })).toEqual({
      revisionUrl: 'https://d.example/r.json',
      indexUrl: '',
    });
    const host = fakeHost({});
    const run = async (e: { revisionUrl: string; indexUrl: string }) => {
      const { target, statuses } = recordingTarget();
      await createDataIndexRefresher({
        hasPageWindow: true,
        endpoints: e,
        fetch: host.fetch,
        storage: new MemoryStorage(),
      })(target);
      return statuses;
    };
    expect(await run({ revisionUrl: '', indexUrl: '' })).toEqual([{ kind: 'local' }]);
    expect(await run({ revisionUrl: REV, indexUrl: '' })).toEqual([{ kind: 'failed' }]);
    expect(host.calls).toEqual([]);
    const { target, statuses } = recordingTarget();
    await createDataIndexRefresher({ hasPageWindow: false, endpoints, fetch: host.fetch, storage: null })(target);
    expect(statuses).toEqual([]);
  });

  it('lets only the newest of overlapping runs commit', async () => {
    let releaseFirst!: () => void;
    const gate = new Promise<void>((resolve) => (releaseFirst = resolve));
    let revisionCalls = 0;
    const routes: Record<string, Route> = {
      // The first run's revision answer arrives late, after the second run finished.
      [REV]: async () => {
        revisionCalls += 1;
        if (revisionCalls === 1) {
          await gate;
          return new Response(JSON.stringify(revisionFor(newer, newerText)));
        }
        return new Response(JSON.stringify(revisionFor(packagedIndex, 'x')));
      },
      [IDX]: text(newerText),
    };
    const { refresh } = refresherFor(routes);
    const { target, statuses, changed } = recordingTarget();
    const first = refresh(target);
    const second = await refresh(target);
    releaseFirst();
    const late = await first;
    expect(second.committed).toBe(true);
    expect(late.committed).toBe(false);
    expect(statuses.at(-1)).toEqual({ kind: 'current' });
    expect(changed).toHaveLength(0);
    expect(currentDataIndex()).toBe(packagedIndex);
  });
});
