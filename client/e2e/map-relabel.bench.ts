// Relabel cost in Chromium on the densest packaged map, as drawn by MapView.
// Run: cd client && npx vitest bench --run --config vitest.e2e.config.ts e2e/map-relabel.bench.ts
import { bench, describe } from 'vitest';
import { mapBenchForFile } from './mapTestSupport';

const rig = mapBenchForFile({ mapId: 'woods' });
const RUNS = 50;

describe('relabel in Chromium (woods)', () => {
  for (const mode of ['rebuild', 'identical', 'new elements', 'new elements, no history', 'new elements, no relabel'] as const) {
    bench(
      `relabel, ${mode}`,
      async () => {
        const r = await rig.page.evaluate(({ m, runs }) => window.mapTest.timeRelabel(m, runs), { m: mode, runs: RUNS });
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
