// A page that mounts MapView alone with the packaged index, driven by browser
// tests through window.mapTest. Artwork and tiles come from the loopback stand-in
// named by the "assets" query parameter.
import { pendingWork } from './pendingWork';
import { StrictMode, useMemo } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { mapAssetBase } from '../../src/data/hosts';
import { manifestForMap, mapBoundsFor } from '../../src/data/manifests';
import { mapViewText } from '../../src/test/mapViewText';
import { packagedIndex } from '../../src/test/packagedIndex';
import type { MapManifest, MapSource } from '../../src/data/types';
import { glyphImageUrl } from '../../src/map/glyphs';
import { MapView } from '../../src/map/MapView';
import { forgetMarkerSizes, LabelClusterer, markerBox, type ClusterEntry } from '../../src/map/labelClusters';
import type { ManualPin, SelfPositionView, Stroke, TaskMarker } from '../../src/map/mapTypes';

export interface MapTestOptions {
  mapId: string;
  floorId?: string;
  aerialPercent?: number;
  /** Serve the SVG from the stand-in, tampered this way, instead of the packaged copy. */
  variant?: 'plain' | 'wrong-bytes' | 'missing-floor' | 'attacks';
  /** Drop the digest, so the artwork is taken unchecked (only to reach the sanitiser). */
  unchecked?: boolean;
  /** Serve everything through this stand-in mode prefix, such as "/404" or "/slow/500". */
  mode?: string;
  showPinTime?: boolean;
  /** Adds two pins, a stroke and two player positions. */
  players?: boolean;
  /** Draws this many strokes of this many points each (the server's caps: 50 x 1,000). */
  strokeLoad?: { count: number; points: number };
  /** Arms the delete tool. */
  deleteTool?: boolean;
  /** Bumped to hand the view equal copies of its inputs, so it rebuilds its markers. */
  inputVersion?: number;
  /** The label font of extracts and transits (11 px unless set). */
  extractLabelFont?: number;
  fitVersion?: number;
  focus?: { x: number; y: number } | null;
  focusVersion?: number;
}

const assets = new URLSearchParams(location.search).get('assets') ?? 'http://127.0.0.1:9';

function rebase(url: string, prefix: string): string {
  return url.startsWith(mapAssetBase) ? `${assets}${prefix}/maps/${url.slice(mapAssetBase.length)}` : url;
}

function testSource(manifest: MapManifest, options: MapTestOptions): MapSource | null {
  const source = manifest.source;
  if (!source) return null;
  const mode = options.mode ?? '';
  const svgPrefix = options.variant && options.variant !== 'plain' ? `${mode}/tampered/${options.variant}` : mode;
  const fromHost = options.variant !== undefined;
  return {
    ...source,
    asset: {
      ...source.asset,
      layers: source.asset.layers.map((layer) => ({
        ...layer,
        url: rebase(layer.url, svgPrefix),
        bundledAssetKey: fromHost ? null : layer.bundledAssetKey,
        sourceSha256: options.unchecked ? null : layer.sourceSha256,
        aerialUrl: layer.aerialUrl ? rebase(layer.aerialUrl, mode) : null,
      })),
    },
  };
}

function taskMarkersFor(mapId: string, language: 'ja' | 'en'): TaskMarker[] {
  const markers: TaskMarker[] = [];
  for (const task of packagedIndex.tasks) {
    for (const location of task.locations) {
      if (location.mapId !== mapId) continue;
      markers.push({
        markerId: `${task.taskId}:${location.locationId}`,
        taskId: task.taskId,
        coordinate: location.coordinate,
        label: task.displayName[language],
        objectiveLabel: location.objectiveLabel,
        contributorNames: ['Operator'],
        attention: false,
        primarySelected: false,
      });
    }
  }
  return markers;
}

const noop = () => {};

function pinsAt(startedAt: string): ManualPin[] {
  return [
    {
      pinId: 'local-pin-a',
      mapId: 'any',
      type: 'caution',
      coordinate: { x: 30, y: 40, z: 0 },
      memo: '',
      createdAt: startedAt,
      ownerDisplayName: 'Operator',
    },
    {
      pinId: 'local-pin-b',
      mapId: 'any',
      type: 'pin',
      coordinate: { x: 62, y: 35, z: 0 },
      memo: '',
      createdAt: startedAt,
      ownerDisplayName: 'Friend <b>',
      ownerColor: '#5fa8e7',
    },
  ];
}
const strokes: Stroke[] = [
  {
    strokeId: 'local-stroke-a',
    mapId: 'any',
    createdAt: '2026-01-01T00:00:00Z',
    points: [
      { x: 20, y: 60, z: 0 },
      { x: 40, y: 55, z: 0 },
      { x: 55, y: 70, z: 0 },
    ],
  },
];
// Wandering lines across the whole map, the same for every run.
function loadStrokes(count: number, points: number): Stroke[] {
  let seed = 7;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const out: Stroke[] = [];
  for (let s = 0; s < count; s++) {
    let x = 5 + random() * 90;
    let y = 5 + random() * 90;
    const line = [];
    for (let i = 0; i < points; i++) {
      x = Math.min(99, Math.max(1, x + (random() - 0.5) * 3));
      y = Math.min(99, Math.max(1, y + (random() - 0.5) * 3));
      line.push({ x, y, z: 0 });
    }
    out.push({
      strokeId: `load-stroke-${s}`,
      mapId: 'any',
      createdAt: '2026-01-01T00:00:00Z',
      points: line,
      ownerColor: '#5fa8e7',
    });
  }
  return out;
}

function positionsFor(mapId: string, startedAt: string): SelfPositionView[] {
  return [
    {
      memberId: 'local',
      mapId,
      coordinate: { x: 50, y: 50 },
      direction: { x: 0, z: 0, yawDegrees: 90 },
      updatedAt: startedAt,
      displayName: 'Operator',
      color: '#e0c58e',
      shareStatus: 'pending',
    },
    {
      memberId: 'm2',
      mapId,
      coordinate: { x: 70, y: 60 },
      direction: { x: 0, z: 0, yawDegrees: 200 },
      updatedAt: startedAt,
      displayName: 'Friend',
      color: '#5fa8e7',
    },
  ];
}

function Page({ options, tick }: { options: MapTestOptions; tick: number }) {
  const manifest = manifestForMap(packagedIndex, options.mapId);
  const source = useMemo(() => testSource(manifest, options), [manifest, options]);
  const floorId = options.floorId ?? manifest.floors[0]?.id ?? '';
  // A new input version hands the view equal copies of every point, as a Room state does when it arrives.
  const inputs = options.inputVersion ?? 0;
  const copies = <T extends object>(list: T[]) => (inputs === 0 ? list : list.map((item) => ({ ...item })));
  /* eslint-disable react-hooks/exhaustive-deps -- the input version and the options stand for new inputs, as a Room state's arrival does */
  const spawns = useMemo(
    () => copies(packagedIndex.spawnPoints.filter((s) => s.mapId === manifest.id)),
    [manifest, inputs],
  );
  const extracts = useMemo(
    () => copies(packagedIndex.extractPoints.filter((s) => s.mapId === manifest.id)),
    [manifest, inputs],
  );
  const transits = useMemo(
    () => copies(packagedIndex.transitPoints.filter((s) => s.mapId === manifest.id)),
    [manifest, inputs],
  );
  const tasks = useMemo(() => taskMarkersFor(manifest.id, 'en'), [manifest, inputs]);
  const aerialPercent = options.aerialPercent ?? 0;
  // Times are taken when the options arrive, so the ages read "just now" however late a test runs.
  const startedAt = useMemo(() => new Date().toISOString(), [options]);
  /* eslint-enable react-hooks/exhaustive-deps */
  const positions = useMemo(
    () => (options.players ? positionsFor(manifest.id, startedAt) : []),
    [manifest, options.players, startedAt],
  );
  const pins = useMemo(() => (options.players ? pinsAt(startedAt) : undefined), [options.players, startedAt]);
  const load = options.strokeLoad;
  const drawn = useMemo(
    () => (load ? loadStrokes(load.count, load.points) : options.players ? strokes : undefined),
    [load, options.players],
  );
  return (
    <div style={{ width: '100%', height: '100%' }} data-render-tick={tick}>
      <MapView
        mapId={manifest.id}
        mapName={manifest.displayName}
        mapBounds={mapBoundsFor(manifest.id)}
        mapSource={source}
        style={aerialPercent === 100 ? 'aerial' : 'illustration'}
        aerialPercent={aerialPercent}
        floorId={floorId}
        spawnPoints={spawns}
        extractPoints={extracts}
        transitPoints={transits}
        taskMarkers={tasks}
        pins={pins}
        strokes={drawn}
        armedTool={options.deleteTool ? 'delete' : null}
        selfPositions={positions}
        fitVersion={options.fitVersion}
        focusCoordinate={options.focus ? { ...options.focus, z: 0 } : null}
        focusVersion={options.focusVersion}
        userColor="#9eae88"
        language="en"
        showPinOwner
        showPinTime={options.showPinTime ?? false}
        labels={{
          selfPositionLabelFont: 12,
          selfPositionLabelMaxLength: 16,
          pinLabelFont: 12,
          pinLabelMaxLength: 16,
          extractLabelFont: options.extractLabelFont ?? 11,
          extractLabelMaxLength: 20,
          taskLabelFont: 11,
          taskLabelMaxLength: 20,
        }}
        text={mapViewText}
        onSelectTask={noop}
      />
    </div>
  );
}

let root: Root | null = null;
let current: MapTestOptions = { mapId: 'customs' };
let tick = 0;

function draw() {
  if (!root) root = createRoot(document.getElementById('stage')!);
  const r = root;
  flushSync(() =>
    r.render(
      <StrictMode>
        <Page options={current} tick={tick} />
      </StrictMode>,
    ),
  );
}

/** The clustered markers on screen as relabel entries, keyed and grouped by their looks alone. */
/** The grouped markers on the map; `sized` gives spawns and transits their icon box, as the view's relabel does. */
function markerEntries(sized = false): ClusterEntry[] {
  const mapRect = document.querySelector('.map-view-leaflet')!.getBoundingClientRect();
  // Hidden markers that are not drawn are placed for a moment, so their anchors can be read.
  const placed = document.createElement('style');
  placed.textContent = '.leaflet-marker-icon { display: block !important; }';
  document.head.append(placed);
  const entries: ClusterEntry[] = [];
  for (const el of document.querySelectorAll<HTMLElement>(
    '.derived-map-marker.spawn-scav, .derived-map-marker.spawn-pmc, .derived-map-marker.spawn-boss, .derived-map-marker.spawn-sniper-scav, .transit-marker, .task-map-marker',
  )) {
    const box = el.getBoundingClientRect();
    const isTask = el.classList.contains('task-map-marker');
    const group = isTask ? 'task' : [...el.classList].find((c) => c.startsWith('spawn-') || c === 'transit-marker')!;
    entries.push({
      key: `${entries.length}`.padStart(5, '0'),
      kind: isTask ? 'task' : group === 'transit-marker' ? 'transit' : 'spawn',
      group,
      taskId: isTask ? `t${entries.length % 50}` : undefined,
      element: el,
      anchor: { x: box.left + box.width / 2 - mapRect.left, y: box.top + box.height / 2 - mapRect.top },
      title: el.title,
      size: sized && !isTask ? { width: parseFloat(el.style.width), height: parseFloat(el.style.height) } : undefined,
    });
  }
  placed.remove();
  return entries;
}

const api = {
  render(options: MapTestOptions) {
    current = { ...options };
    draw();
  },
  /** Renders again with the very same inputs: nothing the map draws changes. */
  rerender() {
    tick += 1;
    draw();
  },
  unmount() {
    root?.unmount();
    root = null;
  },
  glyphImageUrl(name: string, color: string, sizePx: number) {
    return glyphImageUrl(name, color, sizePx);
  },
  resizeStage(width: number, height: number) {
    const stage = document.getElementById('stage')!;
    stage.style.width = `${width}px`;
    stage.style.height = `${height}px`;
  },
  pendingWork,
  /**
   * The box of every marker on screen from the sizes the relabel remembers, and again from
   * sizes read afresh from layout with every hidden marker laid out in full.
   */
  markerBoxesBothWays() {
    const boxes = (entries: ClusterEntry[]) => entries.map((e) => Object.values(markerBox(e)).join(' '));
    const remembered = boxes(markerEntries(true));
    forgetMarkerSizes();
    // Hidden markers laid out and drawn, so their sizes are read from layout.
    const css = document.createElement('style');
    css.textContent = '.leaflet-marker-icon { content-visibility: visible !important; display: block !important; }';
    document.head.append(css);
    const read = boxes(markerEntries());
    css.remove();
    return { remembered, read };
  },
  /**
   * Times the view's own marker rebuild when equal copies of its inputs arrive: "relabel" is the
   * relabel the view runs after it with the style and layout its writes cause (markers are kept or
   * made anew by the rebuild, as the view does), "whole" everything from the render on.
   */
  async timeViewRebuild(runs: number) {
    const original = LabelClusterer.prototype.relabel;
    let relabelTime = -1;
    let kept = 0;
    let before = new Set<Element>();
    LabelClusterer.prototype.relabel = function (this: LabelClusterer, ...args) {
      const start = performance.now();
      original.apply(this, args);
      void document.body.offsetHeight;
      relabelTime = performance.now() - start;
      kept = args[0].filter((entry) => before.has(entry.element)).length;
    };
    const relabels: number[] = [];
    const wholes: number[] = [];
    let markers = 0;
    try {
      for (let i = 0; i < runs; i++) {
        relabelTime = -1;
        before = new Set(document.querySelectorAll('.leaflet-marker-icon'));
        const start = performance.now();
        current = { ...current, inputVersion: (current.inputVersion ?? 0) + 1 };
        draw();
        // The rebuild runs in the view's effect, which a synchronous render flushes before it returns.
        if (relabelTime < 0) throw new Error('the view did not rebuild its markers');
        wholes.push(performance.now() - start);
        relabels.push(relabelTime);
        markers = document.querySelectorAll('.leaflet-marker-icon').length;
        await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
      }
    } finally {
      LabelClusterer.prototype.relabel = original;
    }
    const at = (list: number[], q: number) =>
      [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(q * list.length))];
    return {
      markers,
      kept,
      median: at(relabels, 0.5),
      p90: at(relabels, 0.9),
      max: at(relabels, 1),
      wholeMedian: at(wholes, 0.5),
      wholeP90: at(wholes, 0.9),
    };
  },
  /**
   * Times the relabel over the markers on screen, with a clusterer of its own:
   * "rebuild" starts from no state (every marker written), "identical" repeats it.
   * "new elements" and "new elements, no history" swap in fresh copies of the
   * markers first, as a rebuild does, and so also time their first style pass:
   * with history the clusterer gives them their last state before measuring.
   * "new elements, no relabel" is their floor: copies that already hold their
   * final state, swapped in and styled with no relabel at all.
   */
  timeRelabel(
    mode: 'rebuild' | 'identical' | 'new elements' | 'new elements, no history' | 'new elements, no relabel',
    runs: number,
  ) {
    const entries = markerEntries(true);
    const clusterer = new LabelClusterer();
    const times: number[] = [];
    const scriptTimes: number[] = [];
    if (mode === 'new elements, no relabel') {
      clusterer.relabel(entries, false);
      void document.body.offsetHeight;
      const originals = entries.map((entry) => entry.element);
      let live = originals;
      for (let i = 0; i < runs; i++) {
        const fresh = originals.map((el) => el.cloneNode(true) as HTMLElement);
        live.forEach((el, k) => el.replaceWith(fresh[k]));
        live = fresh;
        const start = performance.now();
        void document.body.offsetHeight;
        times.push(performance.now() - start);
        scriptTimes.push(0);
      }
      live.forEach((el, k) => el.replaceWith(originals[k]));
      void document.body.offsetHeight;
    }
    if (mode === 'new elements' || mode === 'new elements, no history') {
      clusterer.relabel(entries, false);
      const originals = entries.map((entry) => entry.element);
      const stripped = originals.map((el) => {
        const copy = el.cloneNode(true) as HTMLElement;
        copy.style.removeProperty('--cluster-shift-x');
        copy.style.removeProperty('--cluster-shift-y');
        copy.classList.remove('is-cluster-hidden', 'cluster-transition-active');
        copy.inert = false;
        copy.removeAttribute('aria-hidden');
        copy.tabIndex = 0;
        return copy;
      });
      let live = entries.map((entry) => entry.element);
      for (let i = 0; i < runs; i++) {
        if (mode === 'new elements, no history') clusterer.reset();
        else clusterer.cancelTransitions();
        const fresh = stripped.map((el) => el.cloneNode(true) as HTMLElement);
        // Swapped in untimed, before any style pass, like Leaflet adding new icons.
        live.forEach((el, k) => el.replaceWith(fresh[k]));
        live = fresh;
        const next = entries.map((entry, k) => ({ ...entry, element: fresh[k] }));
        const start = performance.now();
        clusterer.relabel(next, false);
        const written = performance.now();
        void document.body.offsetHeight;
        times.push(performance.now() - start);
        scriptTimes.push(written - start);
      }
      live.forEach((el, k) => el.replaceWith(originals[k]));
      void document.body.offsetHeight;
    }
    for (let i = 0; i < runs && (mode === 'rebuild' || mode === 'identical'); i++) {
      if (mode === 'rebuild' || i === 0) {
        clusterer.reset();
        // As after a marker rebuild: fresh elements carry no cluster state yet.
        for (const entry of entries) {
          entry.element.style.removeProperty('--cluster-shift-x');
          entry.element.style.removeProperty('--cluster-shift-y');
          entry.element.classList.remove('is-cluster-hidden');
          entry.element.inert = false;
          entry.element.removeAttribute('aria-hidden');
        }
        void document.body.offsetHeight;
      }
      if (mode === 'identical' && i === 0) {
        clusterer.relabel(entries, false);
        // The first relabel's own restyle belongs to no timed run.
        void document.body.offsetHeight;
      }
      const start = performance.now();
      clusterer.relabel(entries, false);
      const written = performance.now();
      // Include the style and layout work the writes cause.
      void document.body.offsetHeight;
      times.push(performance.now() - start);
      scriptTimes.push(written - start);
    }
    clusterer.dispose();
    const sorted = [...times].sort((a, b) => a - b);
    const script = [...scriptTimes].sort((a, b) => a - b);
    return {
      markers: entries.length,
      median: sorted[Math.floor(sorted.length / 2)],
      p90: sorted[Math.floor(sorted.length * 0.9)],
      max: sorted[sorted.length - 1],
      scriptMedian: script[Math.floor(script.length / 2)],
    };
  },
};

declare global {
  interface Window {
    mapTest: typeof api;
    __halvaneAttack?: number;
  }
}
window.mapTest = api;
