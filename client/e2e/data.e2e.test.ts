// The data-index life cycle in a real browser against the download-host stand-in.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import { join } from 'node:path';
import {
  INDEX_PATH as INDEX,
  REVISION_PATH as REVISION,
  startDownloadHost,
  type DownloadHost,
} from '../../stand-ins/download-host/server.mjs';
import { dataIndexKey } from '../src/data/storedIndex';
import { packagedIndex } from '../src/test/packagedIndex';
import { clientRoot, launchBrowser, outputDir, screenshot } from './support';

const KEY = dataIndexKey;

let host: DownloadHost;
let vite: ViteDevServer;
let harness: string;
let browser: Browser;

beforeAll(async () => {
  host = await startDownloadHost({ baseIndex: packagedIndex });
  vite = await createServer({
    root: clientRoot,
    configFile: join(clientRoot, 'vite.config.ts'),
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
    // The harness imports no packages; keep Vite's dependency cache out of node_modules.
    optimizeDeps: { noDiscovery: true, include: [] },
    cacheDir: join(outputDir, 'vite-cache-data'),
    logLevel: 'warn',
  });
  await vite.listen();
  const address = vite.httpServer!.address();
  if (address === null || typeof address === 'string') throw new Error('harness server has no port');
  harness = `http://127.0.0.1:${address.port}/e2e/data-harness.html`;
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await vite?.close();
  await host?.close();
});

function urlFor(scenario: string, extra = '') {
  const prefix = scenario === '' ? '' : `/${scenario}`;
  const rev = encodeURIComponent(`${host.url}${prefix}${REVISION}`);
  const idx = encodeURIComponent(`${host.url}${prefix}${INDEX}`);
  return `${harness}?rev=${rev}&idx=${idx}&refresh=1${extra}`;
}

async function open(page: Page, url: string) {
  await page.goto(url);
  await page.waitForSelector("body[data-done='1']", { timeout: 30_000 });
  const read = (id: string) => page.locator(`#${id}`).innerText();
  return {
    start: await read('start'),
    status: await read('status'),
    text: await read('status-text'),
    error: await read('error'),
  };
}

describe('data index in the browser', () => {
  let context: BrowserContext;
  let page: Page;
  beforeAll(async () => {
    context = await browser.newContext();
    page = await context.newPage();
  });
  afterAll(async () => context?.close());

  it('reports current after one revision request and no download', async () => {
    const before = host.requests.length;
    const result = await open(page, urlFor(''));
    expect(result).toMatchObject({ start: 'current', status: 'current', text: 'Up to date' });
    expect(host.requests.slice(before).filter((r) => r.startsWith('GET'))).toEqual([`GET ${REVISION}`]);
  });

  it('keeps the packaged data and reports failed or offline per scenario', async () => {
    const cases: [string, string][] = [
      ['one-byte-off', 'failed'],
      ['revision-503', 'offline'],
      ['index-404', 'offline'],
      ['digest-uppercase', 'failed'],
      ['classification-1', 'failed'],
      ['revision-mismatch', 'failed'],
      ['index-oversized', 'failed'],
    ];
    await open(page, urlFor('same'));
    for (const [scenario, kind] of cases) {
      const prefix = `${host.url}/${scenario}`;
      const result = await page.evaluate(
        ([rev, idx]) =>
          (
            window as unknown as { dataHarness: { refresh(a: string, b: string): Promise<{ status: string }> } }
          ).dataHarness.refresh(rev, idx),
        [`${prefix}${REVISION}`, `${prefix}${INDEX}`],
      );
      expect([scenario, result.status]).toEqual([scenario, kind]);
      expect(await page.evaluate((key) => localStorage.getItem(key), KEY)).toBeNull();
    }
    await screenshot(page, 'data-index-failed');
  });

  it('updates from a newer index, and the copy persists across a reload as last-good', async () => {
    const updated = await open(page, urlFor('newer'));
    expect(updated).toMatchObject({ status: 'updated', text: 'Updated' });
    const stored = await page.evaluate((key) => localStorage.getItem(key), KEY);
    expect(stored).toContain(`${packagedIndex.mapDataRevision}-next`);
    await screenshot(page, 'data-index-updated');

    await page.goto(harness);
    await page.waitForSelector("body[data-done='1']");
    expect(await page.locator('#start').innerText()).toBe('last-good');
    expect(await page.locator('#status-text').innerText()).toMatch(
      /^Last valid data: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/,
    );
    expect(await page.locator('#revision').innerText()).toContain('-next');

    // A failing check afterwards keeps the last-good copy in storage and in force.
    const failed = await open(page, urlFor('revision-not-json'));
    expect(failed).toMatchObject({ start: 'last-good', status: 'failed' });
    expect(await page.evaluate((key) => localStorage.getItem(key), KEY)).toBe(stored);
    expect(await page.locator('#revision').innerText()).toContain('-next');
    await screenshot(page, 'data-index-last-good');
  });

  it('ends as failed and keeps the old copy when storage throws on save', async () => {
    const fresh = await browser.newContext();
    const p = await fresh.newPage();
    try {
      const first = await open(p, urlFor('same'));
      expect(first.status).toBe('current');
      const result = await open(p, urlFor('newer', '&throwOnSave=1'));
      expect(result.status).toBe('failed');
      expect(result.error).toContain('quota');
      expect(await p.locator('#revision').innerText()).toBe(packagedIndex.revision);
      expect(await p.evaluate((key) => localStorage.getItem(key), KEY)).toBeNull();
    } finally {
      await fresh.close();
    }
  });
});
