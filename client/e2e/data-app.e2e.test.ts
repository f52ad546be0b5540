// The built app checks its data index against the download host at start. One build points
// both endpoints at a small router in front of the download-host stand-in; the router forwards
// to the scenario the test picks before each page load.
import { createServer, type Server } from 'node:http';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  INDEX_PATH as INDEX,
  REVISION_PATH as REVISION,
  startDownloadHost,
  type DownloadHost,
} from '../../stand-ins/download-host/server.mjs';
import { packagedIndex } from '../src/test/packagedIndex';
import { dataIndexKey, pendingDataIndexKey, storedIndexSchemaVersion } from '../src/data/storedIndex';
import { buildAppForFile, listenOnLoopback, openApp, screenshot, type OpenedApp } from './support';

const KEY = dataIndexKey;

let host: DownloadHost;
let router: Server;
let scenario = 'same';
const routed: string[] = [];
let routerUrl = '';

/** Forwards each request to the host under the current scenario's path prefix. */
function startRouter(): Promise<string> {
  router = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
    if (req.method === 'GET') routed.push(path);
    const prefix = scenario === 'same' ? '' : `/${scenario}`;
    fetch(`${host.url}${prefix}${path}`, { method: req.method })
      .then(async (upstream) => {
        const body = Buffer.from(await upstream.arrayBuffer());
        res.writeHead(upstream.status, {
          'Access-Control-Allow-Origin': '*',
          'Cache-Control': 'no-cache',
          'Content-Type': upstream.headers.get('content-type') ?? 'application/octet-stream',
        });
        res.end(body);
      })
      .catch(() => res.writeHead(502).end());
  });
  return listenOnLoopback(router, 'router');
}

beforeAll(async () => {
  host = await startDownloadHost({ baseIndex: packagedIndex });
  routerUrl = await startRouter();
});

afterAll(async () => {
  if (router) {
    router.closeAllConnections();
    await new Promise<void>((done) => router.close(() => done()));
  }
  await host?.close();
});

const app = buildAppForFile('data-app-e2e', () => ({
  VITE_HALVANE_DATA_REVISION_URL: `${routerUrl}${REVISION}`,
  VITE_HALVANE_DATA_INDEX_URL: `  ${routerUrl}${INDEX}  `, // settings are trimmed
}));

declare global {
  interface Window {
    __dataStatusLog?: { name: string; old: string | null }[];
  }
}

// Records each earlier value of the status attributes, so the start status stays readable
// after the check has replaced it.
function recordStatusChanges() {
  window.__dataStatusLog = [];
  new MutationObserver((records) => {
    for (const record of records) window.__dataStatusLog!.push({ name: record.attributeName!, old: record.oldValue });
  }).observe(document, {
    subtree: true,
    attributes: true,
    attributeOldValue: true,
    attributeFilter: ['data-data-index-status', 'data-data-index-status-text'],
  });
}

interface CheckResult {
  /** Every status kind the page showed, the start status first. */
  kinds: string[];
  texts: string[];
  /** Paths requested from the download host during this load. */
  requests: string[];
  stored: string | null;
  pending: string | null;
}

/** Reloads the app under `name` and waits until the check at start has settled. */
async function loadWith(page: Page, name: string): Promise<CheckResult> {
  scenario = name;
  routed.length = 0;
  await page.reload();
  return checkSettled(page);
}

/** A first start with nothing stored, under the same index; the check at start has settled. */
async function openFirstStart(): Promise<OpenedApp & { readonly check: CheckResult }> {
  scenario = 'same';
  routed.length = 0;
  const opened = await openApp(app.browser, app.url, {
    preferences: null,
    before: (page) => page.addInitScript(recordStatusChanges),
  });
  return { ...opened, check: await checkSettled(opened.page) };
}

async function checkSettled(page: Page): Promise<CheckResult> {
  await page.waitForFunction(
    () => {
      const kinds = (window.__dataStatusLog ?? [])
        .filter((entry) => entry.name === 'data-data-index-status')
        .map((entry) => entry.old);
      const now = document.querySelector('.local-app')?.getAttribute('data-data-index-status');
      return kinds.includes('checking') && now !== 'checking';
    },
    undefined,
    { timeout: 20_000 },
  );
  return page
    .evaluate(
      ({ key, pendingKey }) => {
        const root = document.querySelector('.local-app')!;
        const history = (name: string) => [
          ...(window.__dataStatusLog ?? []).filter((entry) => entry.name === name).map((entry) => entry.old ?? ''),
          root.getAttribute(name) ?? '',
        ];
        return {
          kinds: history('data-data-index-status'),
          texts: history('data-data-index-status-text'),
          requests: [],
          stored: localStorage.getItem(key),
          pending: localStorage.getItem(pendingKey),
        };
      },
      { key: KEY, pendingKey: pendingDataIndexKey },
    )
    .then((result) => ({ ...result, requests: [...routed] }));
}

/** A stored last-good copy of the packaged index, as an earlier session of this build saved it. */
const seededCopy = JSON.stringify({
  schemaVersion: storedIndexSchemaVersion,
  savedAt: '2026-01-02T03:04:05.678Z',
  appBaseRevision: { mapDataRevision: packagedIndex.mapDataRevision, taskDataRevision: packagedIndex.taskDataRevision },
  index: packagedIndex,
});

async function seed(page: Page) {
  await page.evaluate(([key, text]) => localStorage.setItem(key, text), [KEY, seededCopy] as const);
}

describe('data index online check in the built app', () => {
  it('is current after one request, takes a newer index, and starts from it as last-good after a reload', async () => {
    const { context, page, errors, check: same } = await openFirstStart();
    expect(same.kinds).toEqual(['current', 'checking', 'current']);
    expect(same.requests).toEqual([REVISION]);
    expect(same.stored).toBeNull();

    const newer = await loadWith(page, 'newer');
    expect(newer.kinds.slice(-2)).toEqual(['checking', 'updated']);
    expect(newer.requests).toEqual([REVISION, INDEX]);
    const stored = JSON.parse(newer.stored!);
    expect(stored.index.mapDataRevision).toBe(`${packagedIndex.mapDataRevision}-next`);
    expect(stored.savedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(newer.pending).toBeNull();
    await screenshot(page, 'data-app-updated');

    // The stored copy is in force at start, so the same announcement needs no download.
    const again = await loadWith(page, 'newer');
    expect(again.kinds).toEqual(['last-good', 'checking', 'current']);
    expect(again.texts[0]).toBe(`前回の有効データ: ${stored.savedAt}`);
    expect(again.requests).toEqual([REVISION]);
    expect(again.stored).toBe(newer.stored);
    expect(errors.map(String)).toEqual([]);
    await context.close();
  });

  // Eleven loads of the whole app, one after another: on a loaded two-core machine each may take ten seconds or more.
  it('reports failed or offline per scenario and keeps the previous copy', async () => {
    const { context, page, errors } = await openFirstStart();
    await seed(page);
    const cases: [string, string][] = [
      ['one-byte-off', 'failed'],
      ['revision-503', 'offline'],
      ['index-404', 'offline'],
      ['digest-missing', 'failed'],
      ['digest-uppercase', 'failed'],
      ['classification-1', 'failed'],
      ['unavailable', 'failed'],
      ['revision-mismatch', 'failed'],
      ['revision-not-json', 'failed'],
    ];
    const seen: { name: string; kinds: string[]; kept: boolean; pending: string | null }[] = [];
    for (const [name] of cases) {
      const result = await loadWith(page, name);
      seen.push({ name, kinds: result.kinds, kept: result.stored === seededCopy, pending: result.pending });
    }
    expect(seen).toEqual(
      cases.map(([name, kind]) => ({ name, kinds: ['last-good', 'checking', kind], kept: true, pending: null })),
    );
    expect(errors.map(String)).toEqual([]);
    await context.close();
  }, 180_000);

  it('ends as failed and keeps the old copy when storage refuses the save', async () => {
    const { context, page, errors } = await openFirstStart();
    await seed(page);
    await page.addInitScript((key) => {
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (name: string, value: string) {
        if (String(name).startsWith(key)) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        setItem.call(this, name, value);
      };
    }, KEY);
    const result = await loadWith(page, 'newer');
    expect(result.kinds).toEqual(['last-good', 'checking', 'failed']);
    expect(result.requests).toEqual([REVISION, INDEX]);
    expect(result.stored).toBe(seededCopy);
    expect(result.pending).toBeNull();

    // The next start still begins from the old copy.
    const next = await loadWith(page, 'same');
    expect(next.kinds).toEqual(['last-good', 'checking', 'current']);
    expect(errors.map(String)).toEqual([]);
    await context.close();
  });
});
