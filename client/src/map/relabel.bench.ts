// Relabel cost on the densest packaged map and a 20,000-item synthetic sweep.
// Run: cd client && npx vitest bench --run src/map
import { afterAll, bench as vitestBench, describe } from 'vitest';

// Each run's own duration, to report the median and maximum beside vitest's table.
const runs = new Map<string, number[]>();
function bench(name: string, fn: () => void): void {
  const times: number[] = [];
  runs.set(name, times);
  vitestBench(name, () => {
    const start = performance.now();
    fn();
    times.push(performance.now() - start);
  });
}
afterAll(() => {
  for (const [name, times] of runs) {
    if (times.length === 0) continue;
    const sorted = [...times].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    console.log(
      `${name}: median ${median.toFixed(2)} ms, max ${sorted[sorted.length - 1].toFixed(2)} ms over ${sorted.length} runs`,
    );
  }
});
import { packagedIndex } from '../test/packagedIndex';
import { manifestForMap } from '../data/manifests';
import type { TaskMarker } from './mapTypes';
import { clusterLabels, type ClusterItem } from './clustering';
import L from 'leaflet';
import { displayTransformation } from './coordinates';
import { computeClusterStates, LabelClusterer, type ClusterEntry } from './labelClusters';
import { mapCrs } from './mapCrs';
import { buildMarkerSpecs, type MarkerBuildContext } from './markerElements';
import { defaultMarkerAppearance } from '../preferences/markerAppearance';
import { defaultPreferences } from '../preferences/preferences';

function densestMapId(): string {
  const counts = new Map<string, number>();
  const bump = (id: string) => counts.set(id, (counts.get(id) ?? 0) + 1);
  for (const s of packagedIndex.spawnPoints) bump(s.mapId);
  for (const t of packagedIndex.transitPoints) bump(t.mapId);
  for (const task of packagedIndex.tasks) for (const l of task.locations) bump(l.mapId);
  return [...counts].sort((a, b) => b[1] - a[1])[0][0];
}

const mapId = densestMapId();
const manifest = manifestForMap(packagedIndex, mapId);
const transform = displayTransformation(manifest.source);
const crs = mapCrs(L, manifest.source);
const tasks: TaskMarker[] = packagedIndex.tasks.flatMap((task) =>
  task.locations
    .filter((l) => l.mapId === mapId)
    .map((l) => ({
      markerId: `${task.taskId}:${l.locationId}`,
      taskId: task.taskId,
      coordinate: l.coordinate,
      label: task.displayName.en,
      objectiveLabel: l.objectiveLabel,
      contributorNames: ['Operator'],
      attention: false,
      primarySelected: false,
    })),
);
const ctx: MarkerBuildContext = {
  mapId,
  floorId: manifest.floors[0]?.id ?? '',
  appearance: defaultMarkerAppearance,
  language: 'en',
  now: Date.now(),
  ripplePinIds: new Set(),
  rangeTargetPinIds: new Set(),
  userColor: '#9eae88',
  showPinOwner: true,
  showPinTime: false,
  labels: defaultPreferences,
};
const specs = buildMarkerSpecs(
  {
    pins: [],
    selfPositions: [],
    spawnPoints: packagedIndex.spawnPoints.filter((s) => s.mapId === mapId),
    transitPoints: packagedIndex.transitPoints.filter((s) => s.mapId === mapId),
    extractPoints: [],
    taskMarkers: tasks,
  },
  ctx,
).filter((s) => s.cluster);

// Anchors in container pixels at the zoom that fits the box in a 960-pixel-wide view, and zoomed out once.
function entriesAt(zoomOffset: number): ClusterEntry[] {
  const width0 = Math.abs((transform?.a ?? 1) * 100);
  const zoom = Math.log2(924 / width0) + zoomOffset;
  return specs.map((spec) => {
    const { x, y } = crs.latLngToPoint(L.latLng(spec.latLng), zoom);
    const c = spec.cluster!;
    return {
      key: c.key,
      kind: c.kind,
      group: c.group,
      element: spec.content,
      anchor: { x, y },
      title: spec.title,
      taskId: c.taskId,
      score: c.score,
    };
  });
}
const fitted = entriesAt(0);
const zoomedOut = entriesAt(-1);
const clusterer = new LabelClusterer();
let flip = false;

describe(`relabel of ${mapId} (${specs.length} clustered markers)`, () => {
  bench('cluster states (measure, sweep, representatives)', () => {
    computeClusterStates(fitted);
  });
  // The next three also write the DOM; jsdom's style writes cost far more than a browser's.
  bench('relabel after a rebuild (every marker written)', () => {
    clusterer.reset();
    clusterer.relabel(fitted, false);
  });
  bench('relabel after a zoom (states change)', () => {
    flip = !flip;
    clusterer.relabel(flip ? zoomedOut : fitted, false);
  });
  bench('identical relabel (no DOM writes)', () => {
    clusterer.relabel(fitted, false);
  });
});

let seed = 42;
const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
const synthetic: ClusterItem[] = Array.from({ length: 20_000 }, (_, i) => {
  const x = random() * 6000;
  const y = random() * 6000;
  const w = 24 + random() * 120;
  return { key: `k${i}`, anchor: { x: x + w / 2, y: y + 8 }, rect: { left: x, top: y, right: x + w, bottom: y + 16 } };
});

describe('sweep', () => {
  bench('clusterLabels over 20,000 boxes', () => {
    clusterLabels(synthetic);
  });
});
