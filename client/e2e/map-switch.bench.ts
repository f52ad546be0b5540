// A map switch in Chromium, Customs → Woods → Shoreline → Customs, each map drawn with its markers, labels and
// clustering, against a bare Leaflet page switching the same artwork, run in turns so the machine's load falls on both
// alike. Each switch is timed from the change to the new map painted; the app's longest main-thread task meanwhile is
// the other figure. Both are taken twice: with maps the page has shown before, and on pages loaded anew before each
// round, where Woods and Shoreline are new to the app and every one of their markers is made.
// Run: cd client && npx vitest bench --run --config vitest.e2e.config.ts e2e/map-switch.bench.ts
import { readdirSync, readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { bench, describe } from 'vitest';
import type { Page } from 'playwright-core';
import { mapBenchForFile, spread } from './mapTestSupport';
import { clientRoot } from './support';

const SEQUENCE = ['woods', 'shoreline', 'customs'] as const;
const ARTWORK: Record<(typeof SEQUENCE)[number], string> = {
  woods: 'Woods',
  shoreline: 'Shoreline',
  customs: 'Customs',
};
/** The whole switch against the bare page's, and the longest task the app may run meanwhile. */
const TARGET_RATIO = 1.5;
const TARGET_TASK_MS = 50;

const rig = mapBenchForFile({ mapId: 'customs' });
/** Each round's three switches on both pages, and the app's longest task meanwhile. */
interface Rounds {
  readonly app: number[][];
  readonly bare: number[][];
  readonly longest: number[];
  warmed: boolean;
}
const rounds = (): Rounds => ({ app: [], bare: [], longest: [], warmed: false });
// Maps shown before in the same page (the view keeps what it made for them), and maps new to a freshly loaded page.
const again = rounds();
const fresh = rounds();
let barePage: Page | undefined;

/** The bare page: Leaflet's own files and the same SVG files, swapped in one overlay after another. */
function bareHtml(): string {
  return `<!doctype html><html><head><meta charset="utf-8"><link rel="stylesheet" href="/bare-switch/leaflet.css">
<style>html,body,#map{margin:0;height:100%}</style></head><body><div id="map"></div>
<script src="/bare-switch/leaflet.js"></script><script>
const map = L.map('map', { crs: L.CRS.Simple, zoomSnap: 0 });
const bounds = [[0, 0], [1000, 1000]];
let overlay = null;
window.show = async (url) => {
  const text = await (await fetch(url)).text();
  const svg = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
  if (overlay) overlay.remove();
  overlay = L.svgOverlay(svg, bounds).addTo(map);
  map.fitBounds(bounds);
};
</script></body></html>`;
}

async function openBare(appPage: Page): Promise<Page> {
  const origin = new URL(appPage.url()).origin;
  const page = await appPage
    .context()
    .browser()!
    .newPage({ viewport: { width: 1280, height: 800 } });
  const leaflet = join(clientRoot, 'node_modules', 'leaflet', 'dist');
  await page.route(`${origin}/bare-switch/**`, (route) => {
    const name = new URL(route.request().url()).pathname.split('/').pop()!;
    if (name === 'index.html') return route.fulfill({ contentType: 'text/html', body: bareHtml() });
    const type = name.endsWith('.css') ? 'text/css' : 'text/javascript';
    return route.fulfill({ contentType: type, body: readFileSync(join(leaflet, name)) });
  });
  await page.goto(`${origin}/bare-switch/index.html`);
  await page.waitForFunction(() => typeof (window as unknown as { show?: unknown }).show === 'function');
  return page;
}

/** The packaged SVG files of the test page's build, by artwork name. */
function artworkUrls(): Record<string, string> {
  const assets = readdirSync(join(rig.outDir, 'assets'));
  return Object.fromEntries(
    Object.values(ARTWORK).map((name) => {
      const file = assets.find((f) => new RegExp(`^${name}-[^/]*\\.svg$`).test(f));
      if (!file) throw new Error(`no ${name} artwork in the test page's build`);
      return [name, `/assets/${file}`];
    }),
  );
}

/** The app: each switch from the render to the new map's artwork and markers painted, and the longest task. */
async function appRound(page: Page): Promise<{ times: number[]; longest: number }> {
  await page.bringToFront();
  return page.evaluate(
    async (sequence) => {
      const tasks: number[] = [];
      const observer = new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) tasks.push(entry.duration);
      });
      observer.observe({ type: 'longtask' });
      const painted = () =>
        new Promise<number>((done) =>
          requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now()))),
        );
      const times: number[] = [];
      for (const mapId of sequence) {
        const shell = () => document.querySelector('.map-view');
        // The view keeps its Leaflet map across maps: the old map's status and marker mark go with the render that
        // switches, so these hold only once the new map is drawn.
        const ready = () => {
          const view = shell();
          return (
            view?.getAttribute('data-map-id') === mapId &&
            view.getAttribute('data-map-status') === 'loaded' &&
            view.querySelector('svg.leaflet-image-layer') != null &&
            // Every marker made, grouped and shown: a pass in slices marks the map when it has finished.
            view.querySelector('.map-view-leaflet[data-markers="drawn"] .leaflet-marker-icon') != null
          );
        };
        const start = performance.now();
        const drawn = new Promise<void>((done) => {
          const watch = new MutationObserver(() => {
            if (!ready()) return;
            watch.disconnect();
            done();
          });
          watch.observe(document.body, { childList: true, subtree: true, attributes: true });
        });
        window.mapTest.render({ mapId });
        if (!ready()) await drawn;
        times.push((await painted()) - start);
      }
      // One more frame lets the observer report the last task.
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50)));
      observer.disconnect();
      return { times, longest: Math.max(0, ...tasks) };
    },
    SEQUENCE as unknown as string[],
  );
}

async function bareRound(page: Page, urls: Record<string, string>): Promise<number[]> {
  await page.bringToFront();
  return page.evaluate(
    async (list) => {
      const show = (window as unknown as { show(url: string): Promise<void> }).show;
      const times: number[] = [];
      for (const url of list) {
        const start = performance.now();
        await show(url);
        times.push(
          await new Promise<number>((done) =>
            requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start))),
          ),
        );
      }
      return times;
    },
    SEQUENCE.map((id) => urls[ARTWORK[id]]),
  );
}

async function round(into: Rounds, reload: boolean): Promise<void> {
  const page = rig.page;
  barePage ??= await openBare(page);
  if (reload) {
    await rig.reload();
    await barePage.reload();
    await barePage.waitForFunction(() => typeof (window as unknown as { show?: unknown }).show === 'function');
  }
  const urls = artworkUrls();
  const app = await appRound(page);
  const bareTimes = await bareRound(barePage, urls);
  // The first round fills the caches of both pages; it is not counted.
  if (!into.warmed) {
    into.warmed = true;
    return;
  }
  into.app.push(app.times);
  into.longest.push(app.longest);
  into.bare.push(bareTimes);
}

describe('map switch in Chromium (customs → woods → shoreline → customs)', () => {
  bench(
    'switch with markers, labels and clustering, against a bare Leaflet page, in turns',
    () => round(again, false),
    { iterations: 7, time: 0, warmupIterations: 1, warmupTime: 0 },
  );
  bench(
    'the same on pages loaded anew before each round: woods and shoreline shown for the first time',
    () => round(fresh, true),
    { iterations: 7, time: 0, warmupIterations: 1, warmupTime: 0 },
  );
});

function summary(title: string, { app, bare, longest }: Rounds): string[] {
  const total = (rows: number[][]) => rows.map((row) => row.reduce((sum, t) => sum + t, 0));
  const a = spread(total(app)),
    b = spread(total(bare));
  const paired = spread(total(app).map((t, i) => t / total(bare)[i]));
  const step = (rows: number[][], i: number) => spread(rows.map((row) => row[i])).median.toFixed(1);
  const worst = spread(longest);
  return [
    `${title}, ${app.length} rounds each in turns, 1280x800; load average ${loadavg()
      .map((v) => v.toFixed(2))
      .join(' ')}`,
    `  app  median ${a.median.toFixed(1)} ms, p90 ${a.p90.toFixed(1)} ms (per switch ${SEQUENCE.map((_, i) => step(app, i)).join(' / ')} ms)`,
    `  bare median ${b.median.toFixed(1)} ms, p90 ${b.p90.toFixed(1)} ms (per switch ${SEQUENCE.map((_, i) => step(bare, i)).join(' / ')} ms)`,
    `  ratio app/bare ${(a.median / b.median).toFixed(2)} of the medians, ${paired.median.toFixed(2)} median of paired rounds (target <= ${TARGET_RATIO}: ${paired.median <= TARGET_RATIO ? 'met' : 'missed'})`,
    `  app's longest main-thread task per round: median ${worst.median.toFixed(0)} ms, max ${worst.max.toFixed(0)} ms (target < ${TARGET_TASK_MS} ms: ${worst.max < TARGET_TASK_MS ? 'met' : 'missed'})`,
  ];
}

rig.summary(() => [
  ...summary('map switch (customs → woods → shoreline → customs), maps shown before', again),
  ...summary('map switch on pages loaded anew (woods and shoreline new to the page)', fresh),
]);
