// Relabel cost in Chromium on the densest packaged map, as drawn by MapView.
// Run: cd client && npx vitest bench --run --config vitest.e2e.config.ts e2e/map-relabel.bench.ts
import { afterAll, beforeAll, bench, describe } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { startMapTestRig, type MapTestRig } from './mapTestSupport';
import { launchBrowser } from './support';

let rig: MapTestRig;
let browser: Browser;
let page: Page;
const figures: string[] = [];

beforeAll(async () => {
  rig = await startMapTestRig();
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(rig.pageUrl);
  await page.waitForFunction(() => typeof window.mapTest === 'object');
  await page.evaluate(() => window.mapTest.resizeStage(1280, 800));
  await page.evaluate(() => window.mapTest.render({ mapId: 'woods' }));
  await page.waitForFunction(() => document.querySelector('.production-map-shell')?.getAttribute('data-map-status') === 'loaded');
}, 120_000);

afterAll(async () => {
  for (const line of figures) console.log(line);
  await browser?.close();
  await rig?.close();
});

describe('relabel in Chromium (woods)', () => {
  for (const mode of ['rebuild', 'identical', 'new elements', 'new elements, no history'] as const) {
    bench(
      `relabel, ${mode}`,
      async () => {
        const result = await page.evaluate((m) => window.mapTest.timeRelabel(m, 50), mode);
        figures.push(
          `relabel ${mode}: ${result.markers} markers, median ${result.median.toFixed(2)} ms (script ${result.scriptMedian.toFixed(2)} ms, the rest style and layout${mode.startsWith('new') ? ', including the new elements\' first style pass' : ''}), max ${result.max.toFixed(2)} ms over 50 runs`,
        );
      },
      { iterations: 3, time: 0 },
    );
  }
});
