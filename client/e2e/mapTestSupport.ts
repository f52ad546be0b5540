// Builds and serves the MapView test page and starts the map-asset stand-in; the browser
// benchmarks share one set-up of it.
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, expect } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { build, preview } from 'vite';
import { startMapAssetHost, type MapAssetHost } from '../../stand-ins/map-asset-host/server.mjs';
import { pinnedChromium } from '../bench/pinnedChromium.mjs';
import type { MapTestOptions } from './pages/mapTestPage';
import { buildDir, clientRoot, launchBrowser } from './support';

export interface MapTestRig {
  readonly pageUrl: string;
  /** Where the page was built. */
  readonly outDir: string;
  readonly assets: MapAssetHost;
  close(): Promise<void>;
}

export interface MapTestRigOptions {
  /**
   * Build React and the page as the app ships (benchmarks). The test runner's NODE_ENV would otherwise give
   * React's development build, whose checks and doubled effects are not what a player runs.
   */
  readonly production?: boolean;
}

export async function startMapTestRig({ production = false }: MapTestRigOptions = {}): Promise<MapTestRig> {
  const configFile = join(clientRoot, 'e2e', 'vite.map-test.config.ts');
  const outDir = join(buildDir, production ? 'map-bench-page' : 'map-test-page');
  const runnerEnv = process.env.NODE_ENV;
  if (production) process.env.NODE_ENV = 'production';
  try {
    await build({ configFile, build: { outDir }, logLevel: 'warn', ...(production ? { mode: 'production' } : {}) });
  } finally {
    process.env.NODE_ENV = runnerEnv;
  }
  const server = await preview({
    configFile,
    build: { outDir },
    preview: { host: '127.0.0.1', port: 0, strictPort: false },
    logLevel: 'warn',
  });
  const address = server.httpServer.address();
  if (address === null || typeof address === 'string') throw new Error('test page server has no port');
  const assets = await startMapAssetHost();
  return {
    pageUrl: `http://127.0.0.1:${address.port}/map-test.html?assets=${encodeURIComponent(assets.url)}`,
    outDir,
    assets,
    close: async () => {
      await assets.close();
      await new Promise<void>((done) => server.httpServer.close(() => done()));
    },
  };
}

export interface MapTestPage {
  readonly rig: MapTestRig;
  readonly browser: Browser;
  /** The test page at 960 × 640, loaded once for the whole file. */
  readonly page: Page;
}

/**
 * For a browser test file: the test page served and opened once in one browser, closed after the file, and every
 * test failing on an error the page threw meanwhile.
 */
export function mapTestPageForFile(): MapTestPage {
  let rig: MapTestRig | undefined;
  let browser: Browser | undefined;
  let page: Page | undefined;
  const pageErrors: Error[] = [];
  beforeAll(async () => {
    rig = await startMapTestRig();
    browser = await launchBrowser();
    page = await browser.newPage({ viewport: { width: 960, height: 640 } });
    page.on('pageerror', (error) => pageErrors.push(error));
    await page.goto(rig.pageUrl);
    await page.waitForFunction(() => typeof window.mapTest === 'object');
  }, 120_000);
  afterAll(async () => {
    await browser?.close();
    await rig?.close();
  });
  afterEach(() => {
    expect(pageErrors.map((e) => e.stack ?? String(e))).toEqual([]);
  });
  const opened = <T>(value: T | undefined): T => {
    if (value === undefined) throw new Error('the test page is opened in beforeAll');
    return value;
  };
  return {
    get rig() {
      return opened(rig);
    },
    get browser() {
      return opened(browser);
    },
    get page() {
      return opened(page);
    },
  };
}

/** Shows a map on the test page and waits until its artwork and markers are drawn. */
export async function showMap(page: Page, options: MapTestOptions): Promise<void> {
  await page.evaluate((o) => window.mapTest.render(o), options);
  await page.waitForFunction(() => document.querySelector('.map-view')?.getAttribute('data-map-status') === 'loaded');
  await markersDrawn(page);
}

/**
 * Waits until the map's last marker pass has finished: one that makes many markers runs in slices and shows them
 * only once all are made and grouped. A page without a Leaflet map has nothing to wait for.
 */
export async function markersDrawn(page: Page): Promise<void> {
  await page.waitForFunction(
    () => {
      const map = document.querySelector('.map-view-leaflet.leaflet-container');
      return map === null || map.getAttribute('data-markers') === 'drawn';
    },
    null,
    { timeout: 15_000 },
  );
}

/**
 * Chromium for a benchmark, pinned to BENCH_CPUS (a taskset list, 0,1 unless set; "all" leaves it unpinned), so its
 * figures do not depend on what else the machine runs on its other cores.
 */
const benchChromium = () => pinnedChromium(process.env.BENCH_CPUS ?? '0,1');

export interface MapBench {
  /** The test page at 1280 × 800 with the file's first map drawn. */
  readonly page: Page;
  /** Where the test page was built. */
  readonly outDir: string;
  /** Lines printed after the file's benchmarks, so vitest's table does not bury them. */
  readonly figures: string[];
  /** Adds lines made from every run once the benchmarks are done, printed after the figures. */
  summary(lines: () => readonly string[]): void;
  /** Loads the test page again with the file's first map drawn: nothing of an earlier map is left in it. */
  reload(): Promise<void>;
}

/**
 * For a benchmark file: the test page served, one browser, the map shown before the benchmarks;
 * everything closed and the figures printed after them.
 */
export function mapBenchForFile(first: MapTestOptions): MapBench {
  let rig: MapTestRig | undefined;
  let browser: Browser | undefined;
  let page: Page | undefined;
  const figures: string[] = [];
  const summaries: (() => readonly string[])[] = [];
  const open = async (target: Page, url: string) => {
    await target.goto(url);
    await target.waitForFunction(() => typeof window.mapTest === 'object');
    await target.evaluate(() => window.mapTest.resizeStage(1280, 800));
    await showMap(target, first);
  };
  beforeAll(async () => {
    rig = await startMapTestRig({ production: true });
    browser = await launchBrowser(benchChromium());
    page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await open(page, rig.pageUrl);
  }, 120_000);
  afterAll(async () => {
    for (const line of [...figures, ...summaries.flatMap((make) => make())]) console.log(line);
    await browser?.close();
    await rig?.close();
  });
  return {
    get page() {
      if (!page) throw new Error('the page is opened in beforeAll');
      return page;
    },
    get outDir() {
      if (!rig) throw new Error('the page is built in beforeAll');
      return rig.outDir;
    },
    figures,
    summary: (lines) => void summaries.push(lines),
    reload: async () => {
      if (!rig || !page) throw new Error('the page is opened in beforeAll');
      await open(page, rig.pageUrl);
    },
  };
}

/** Median, 90th percentile and largest of a list of figures. */
export function spread(values: readonly number[]): { median: number; p90: number; max: number } {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
  return { median: at(0.5), p90: at(0.9), max: sorted[sorted.length - 1] ?? 0 };
}
