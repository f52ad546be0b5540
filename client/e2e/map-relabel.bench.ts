// Relabel cost in Chromium on the densest packaged map, as drawn by MapView.
// Run: cd client && npx vitest bench --run --config vitest.e2e.config.ts e2e/map-relabel.bench.ts
import { bench, describe } from 'vitest';
import { mapBenchForFile } from './mapTestSupport';

const rig = mapBenchForFile({ mapId: 'woods' });
const RUNS = 50;
/** The target for the relabel after the view rebuilt its markers. */
const TARGET_MS = 8;

describe('relabel in Chromium (woods)', () => {
  bench(
    'relabel after the view rebuilt its markers',
    async () => {
      const r = await rig.page.evaluate((runs) => window.mapTest.timeViewRebuild(runs), RUNS);
      rig.figures.push(
        `relabel after a view rebuild: ${r.markers} markers (${r.kept} clustered ones kept their elements), median ${r.median.toFixed(2)} ms, p90 ${r.p90.toFixed(2)} ms, max ${r.max.toFixed(2)} ms over ${RUNS} runs ` +
          `(target ${TARGET_MS} ms: ${r.median <= TARGET_MS ? 'met' : 'missed'}); the whole rebuild from the render on median ${r.wholeMedian.toFixed(2)} ms, p90 ${r.wholeP90.toFixed(2)} ms`,
      );
    },
    { iterations: 3, time: 0, warmupIterations: 0, warmupTime: 0 },
  );
  for (const mode of [
    'rebuild',
    'identical',
    'new elements',
    'new elements, no history',
    'new elements, no relabel',
  ] as const) {
    bench(
      `relabel, ${mode}`,
      async () => {
        const r = await rig.page.evaluate(({ m, runs }) => window.mapTest.timeRelabel(m, runs), {
          m: mode,
          runs: RUNS,
        });
        const fresh = mode.startsWith('new');
        rig.figures.push(
          `relabel ${mode}: ${r.markers} markers, median ${r.median.toFixed(2)} ms, p90 ${r.p90.toFixed(2)} ms, max ${r.max.toFixed(2)} ms over ${RUNS} runs; ` +
            `script median ${r.scriptMedian.toFixed(2)} ms, the rest style and layout${fresh ? ", including the new elements' first style pass" : ''}`,
        );
      },
      { iterations: 3, time: 0, warmupIterations: 0, warmupTime: 0 },
    );
  }
});
