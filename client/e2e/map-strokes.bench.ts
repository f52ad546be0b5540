// Main-thread cost of strokes at the Room server's caps (50 strokes of 1,000 points) while the
// map is zoomed and panned in Chromium, against the same map without strokes, run in turns so
// the machine's load falls on both alike; prints the longest task of each. A third side has the
// strokes with the delete tool armed, whose hit testing must not bring the page's drawing back.
// Run: cd client && npx vitest bench --run --config vitest.e2e.config.ts e2e/map-strokes.bench.ts
import { bench, describe } from 'vitest';
import type { Page } from 'playwright-core';
import { mapBenchForFile, showMap, spread } from './mapTestSupport';

const STROKES = { count: 50, points: 1000 };
const bench_ = mapBenchForFile({ mapId: 'woods', strokeLoad: STROKES });
type Side = 'with' | 'armed' | 'without';
const longest: Record<Side, number[]> = { with: [], armed: [], without: [] };
const over50: Record<Side, number[]> = { with: [], armed: [], without: [] };
let fits = 0;

async function zoomAndPan(page: Page): Promise<number[]> {
  await page.evaluate(() => {
    const w = window as unknown as { __longTasks: number[]; __longTaskObserver?: PerformanceObserver };
    w.__longTaskObserver?.disconnect();
    w.__longTasks = [];
    w.__longTaskObserver = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) w.__longTasks.push(entry.duration);
    });
    w.__longTaskObserver.observe({ type: 'longtask' });
  });
  const box = (await page.locator('.map-view-leaflet').boundingBox())!;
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
  // The last relabel runs once "is-map-moving" is gone; one more frame lets the observer report.
  await page.waitForFunction(() => !document.querySelector('.is-map-moving'), null, { timeout: 10_000 });
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50))));
  return page.evaluate(() => (window as unknown as { __longTasks: number[] }).__longTasks);
}

async function run(side: Side): Promise<void> {
  const page = bench_.page;
  // Each run starts from the fitted map, with or without the strokes.
  fits += 1;
  await showMap(page, {
    mapId: 'woods',
    strokeLoad: side === 'without' ? { count: 0, points: 0 } : STROKES,
    deleteTool: side === 'armed',
    fitVersion: fits,
  });
  const tasks = await zoomAndPan(page);
  longest[side].push(Math.max(0, ...tasks));
  over50[side].push(tasks.length);
}

describe('strokes at the caps in Chromium (woods, 50 x 1,000 points)', () => {
  bench(
    'zoom and pan, with and without strokes in turn',
    async () => {
      await run('with');
      await run('armed');
      await run('without');
    },
    { iterations: 4, time: 0, warmupIterations: 0, warmupTime: 0 },
  );
});

/** Every main-thread task with the cap's worth of strokes stays under this. */
const TARGET_MS = 100;

bench_.summary(() => [
  ...(['with', 'without'] as const).map((side) => {
    const s = spread(longest[side]);
    return `zoom and pan ${side} strokes (${longest[side].length} runs): longest main-thread task median ${s.median.toFixed(0)} ms, p90 ${s.p90.toFixed(0)} ms, max ${s.max.toFixed(0)} ms; tasks over 50 ms per run median ${spread(over50[side]).median}`;
  }),
  `target: every task with strokes under ${TARGET_MS} ms: ${spread(longest.with).max < TARGET_MS ? 'met' : 'missed'} (longest ${spread(longest.with).max.toFixed(0)} ms)`,
  (() => {
    const s = spread(longest.armed);
    return (
      `zoom and pan with strokes, delete tool armed (${longest.armed.length} runs): longest main-thread task median ${s.median.toFixed(0)} ms, p90 ${s.p90.toFixed(0)} ms, max ${s.max.toFixed(0)} ms; tasks over 50 ms per run median ${spread(over50.armed).median}; ` +
      `target: ${s.max < TARGET_MS ? 'met' : 'missed'} (under ${TARGET_MS} ms)`
    );
  })(),
]);
