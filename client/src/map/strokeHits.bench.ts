// The delete tool's hit test at the Room's caps (50 strokes of 1,000 points, wandering across
// the whole map, as the browser benchmark draws them): building the boxes once, and one click.
// Run: cd client && npx vitest bench --run src/map/strokeHits.bench.ts
import { afterAll, bench, describe } from 'vitest';
import { hitEntry, topmostHit, type HitEntry } from './strokeHits';
import type { StrokeView } from './strokeRaster';

function capStrokes(): Float64Array[] {
  let seed = 7;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const out: Float64Array[] = [];
  for (let s = 0; s < 50; s++) {
    let x = 5 + random() * 90;
    let y = 5 + random() * 90;
    const flat = new Float64Array(2000);
    for (let i = 0; i < 1000; i++) {
      x = Math.min(99, Math.max(1, x + (random() - 0.5) * 3));
      y = Math.min(99, Math.max(1, y + (random() - 0.5) * 3));
      flat[2 * i] = 100 - y;
      flat[2 * i + 1] = x;
    }
    out.push(flat);
  }
  return out;
}

const shapes = capStrokes();
const entries: HitEntry[] = shapes.map((latLngs) => hitEntry({ latLngs }));
// The whole map fitted into about 800 px, and zoomed in four levels.
const views: Record<string, StrokeView['m']> = {
  fitted: [0, 0, 8, 800, -8, 0],
  zoomed: [0, 0, 128, 12800, -128, 0],
};
// Clicks spread over the map, the same for every run; most land near some stroke when fitted.
const clicks: [number, number][] = [];
for (let i = 0; i < 1000; i++) clicks.push([(i * 37) % 100, (i * 61) % 100]);

const times = new Map<string, number[]>();
function timed(name: string, fn: () => void): void {
  const list: number[] = [];
  times.set(name, list);
  bench(name, () => {
    const start = performance.now();
    fn();
    list.push(performance.now() - start);
  });
}

describe('stroke hit test at the caps (50 x 1,000 points)', () => {
  timed('build the boxes of every stroke', () => {
    for (const latLngs of shapes) hitEntry({ latLngs });
  });
  for (const [name, m] of Object.entries(views)) {
    timed(`1,000 clicks, ${name} view`, () => {
      for (const [lat, lng] of clicks) topmostHit(entries, lat, lng, m);
    });
  }
});

afterAll(() => {
  for (const [name, list] of times) {
    if (list.length === 0) continue;
    const sorted = [...list].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    const max = sorted[sorted.length - 1];
    // A thousand clicks in so many milliseconds is one click in as many microseconds.
    const per = name.startsWith('1,000 clicks')
      ? ` (one click: median ${median.toFixed(1)} µs, max ${max.toFixed(1)} µs; target well under 1 ms)`
      : '';
    console.log(`${name}: median ${median.toFixed(2)} ms, max ${max.toFixed(2)} ms over ${sorted.length} runs${per}`);
  }
});
