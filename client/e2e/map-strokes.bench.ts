// Main-thread cost of strokes at the Room server's caps (50 strokes of 1,000
// points) while the map is zoomed and panned in Chromium; prints the longest task.
// Run: cd client && npx vitest bench --run --config vitest.e2e.config.ts e2e/map-strokes.bench.ts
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
  // HALVANE_BENCH_STROKES=0 measures the same map without strokes.
  const count = Number(process.env.HALVANE_BENCH_STROKES ?? 50);
  await page.evaluate((n) => window.mapTest.render({ mapId: 'woods', strokeLoad: { count: n, points: 1000 } }), count);
  await page.waitForFunction(() => document.querySelector('.production-map-shell')?.getAttribute('data-map-status') === 'loaded');
}, 120_000);

afterAll(async () => {
  for (const line of figures) console.log(line);
  await browser?.close();
  await rig?.close();
});

async function zoomAndPan(): Promise<{ longest: number; count: number; total: number }> {
  await page.evaluate(() => {
    const w = window as unknown as { __longTasks: number[]; __longTaskObserver?: PerformanceObserver };
    w.__longTaskObserver?.disconnect();
    w.__longTasks = [];
    w.__longTaskObserver = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) w.__longTasks.push(entry.duration);
    });
    w.__longTaskObserver.observe({ type: 'longtask' });
  });
  const box = (await page.locator('.production-leaflet-map').boundingBox())!;
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  await page.mouse.move(cx, cy);
  for (let round = 0; round < 3; round++) {
    for (let i = 0; i < 6; i++) {
      await page.mouse.wheel(0, -240);
      await page.waitForTimeout(120);
    }
    // Right-button drag pans.
    await page.mouse.down({ button: 'right' });
    for (let step = 1; step <= 10; step++) await page.mouse.move(cx + step * 30, cy + step * 15);
    await page.mouse.up({ button: 'right' });
    await page.mouse.move(cx, cy);
    for (let i = 0; i < 6; i++) {
      await page.mouse.wheel(0, 240);
      await page.waitForTimeout(120);
    }
  }
  // Let the last zoom settle and the observer report.
  await page.waitForTimeout(800);
  const tasks = await page.evaluate(() => (window as unknown as { __longTasks: number[] }).__longTasks);
  return { longest: Math.max(0, ...tasks), count: tasks.length, total: tasks.reduce((a, b) => a + b, 0) };
}

describe('strokes at the caps in Chromium (woods, 50 x 1,000 points)', () => {
  bench(
    'zoom and pan',
    async () => {
      const r = await zoomAndPan();
      figures.push(
        `strokes ${process.env.HALVANE_BENCH_STROKES ?? 50} x 1000, zoom and pan: longest main-thread task ${r.longest.toFixed(0)} ms, ${r.count} tasks over 50 ms, ${r.total.toFixed(0)} ms in them`,
      );
    },
    { iterations: 3, time: 0 },
  );
});
