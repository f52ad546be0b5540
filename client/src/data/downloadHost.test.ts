// @vitest-environment node
// The online check with the real fetch against the download-host stand-in on loopback.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { resolve } from 'node:path';
import {
  INDEX_PATH,
  REVISION_PATH,
  startDownloadHost,
  type DownloadHost,
} from '../../../stand-ins/download-host/server.mjs';
import { packagedIndexFromFiles } from '../../../stand-ins/download-host/packagedIndex.mjs';
import { currentDataIndex, setCurrentDataIndex } from './currentIndex';
import { createDataIndexRefresher } from './dataIndexRefresh';
import type { DataIndexStatus } from './dataIndexStatus';
import { packagedIndex } from '../test/packagedIndex';
import { dataIndexKey, loadStoredDataIndex, saveStoredDataIndex } from './storedIndex';
import { MemoryStorage } from '../test/dataIndexFakes';

let host: DownloadHost;
beforeAll(async () => {
  host = await startDownloadHost({ baseIndex: packagedIndex });
});
afterAll(async () => {
  await host?.close();
});
beforeEach(() => setCurrentDataIndex(packagedIndex));

async function refreshAgainst(scenario: string, storage = new MemoryStorage()) {
  const prefix = scenario === '' ? '' : `/${scenario}`;
  const statuses: DataIndexStatus[] = [];
  const refresh = createDataIndexRefresher({
    hasPageWindow: true,
    endpoints: { revisionUrl: `${host.url}${prefix}${REVISION_PATH}`, indexUrl: `${host.url}${prefix}${INDEX_PATH}` },
    fetch,
    storage,
    revisionTimeoutMs: 1500,
    indexTimeoutMs: 1500,
  });
  const outcome = await refresh({
    setStatus: (s) => statuses.push(s),
    roomIndexActive: () => false,
    indexChanged: () => undefined,
    holdForNextSession: () => undefined,
  });
  return { outcome, statuses, storage };
}

describe('online check against the download host', () => {
  it('serves the same packaged index as the client assembles', () => {
    const fromFiles = packagedIndexFromFiles(resolve(process.cwd(), 'src/data/packaged'));
    expect(JSON.stringify(fromFiles)).toBe(JSON.stringify(packagedIndex));
  });

  it('same revision: current after one request', async () => {
    const before = host.requests.length;
    const { statuses } = await refreshAgainst('');
    expect(statuses.at(-1)).toEqual({ kind: 'current' });
    expect(host.requests.slice(before)).toEqual([`GET ${REVISION_PATH}`]);
  });

  it('newer index: updated, stored, and current on the next check', async () => {
    const { statuses, storage } = await refreshAgainst('newer');
    expect(statuses.at(-1)).toEqual({ kind: 'updated' });
    expect(currentDataIndex().mapDataRevision).toBe(`${packagedIndex.mapDataRevision}-next`);
    expect(loadStoredDataIndex(storage)?.index.mapDataRevision).toBe(`${packagedIndex.mapDataRevision}-next`);
    const again = await refreshAgainst('newer', storage);
    expect(again.statuses.at(-1)).toEqual({ kind: 'current' });
  });

  const failing: [string, DataIndexStatus['kind']][] = [
    ['one-byte-off', 'failed'],
    ['revision-503', 'offline'],
    ['index-404', 'offline'],
    ['digest-missing', 'failed'],
    ['digest-uppercase', 'failed'],
    ['classification-1', 'failed'],
    ['unavailable', 'failed'],
    ['revision-mismatch', 'failed'],
    ['revision-not-json', 'failed'],
    ['index-not-json', 'failed'],
    ['revision-oversized', 'failed'],
    ['index-oversized', 'failed'],
    ['revision-silent', 'offline'],
    ['index-endless', 'failed'],
  ];
  it.each(failing)('%s: %s with the previous copy intact', async (scenario, kind) => {
    const storage = new MemoryStorage();
    saveStoredDataIndex(storage, packagedIndex, new Date(0));
    const before = storage.items.get(dataIndexKey);
    const { statuses, outcome } = await refreshAgainst(scenario, storage);
    expect(statuses.at(-1)).toEqual({ kind });
    expect(outcome.error).toBeTruthy();
    expect(storage.items.get(dataIndexKey)).toBe(before);
    expect(currentDataIndex()).toBe(packagedIndex);
  });

  it('covers every scenario the host offers and refuses the rest', async () => {
    expect(new Set(host.scenarioNames)).toEqual(new Set(['same', 'newer', ...failing.map(([s]) => s)]));
    expect((await fetch(`${host.url}/nope${REVISION_PATH}`)).status).toBe(404);
    expect((await fetch(`${host.url}/..%2F..%2Fetc/passwd`)).status).toBe(404);
    expect((await fetch(`${host.url}${REVISION_PATH}`, { method: 'POST', body: 'x' })).status).toBe(405);
    const ok = await fetch(`${host.url}${REVISION_PATH}`);
    expect(ok.headers.get('content-type')).toBe('application/json; charset=utf-8');
    const etag = ok.headers.get('etag')!;
    expect((await fetch(`${host.url}${REVISION_PATH}`, { headers: { 'If-None-Match': etag } })).status).toBe(304);
  });
});
