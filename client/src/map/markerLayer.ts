// Refills the marker group from the view's inputs (strokes join it after, strokeLayer.ts) and returns what the relabel
// needs: each clustered marker's element and Leaflet position. A marker whose looks did not change keeps its element
// (moved if its place changed), so a rebuild restyles only the markers that really changed.
import type { LayerGroup, Map as LeafletMap, Marker } from 'leaflet';
import type { LatLngPair } from './coordinates';
import type { ClusterEntry } from './labelClusters';
import type { LeafletModule } from './leafletLoader';
import { MARKER_RISE_OFFSET } from './markerStyle';
import type { MarkerSpec, MarkerTarget } from './markerElements';

export interface MarkerClickInfo {
  readonly target: MarkerTarget;
  readonly ctrlKey: boolean;
}

export interface BuiltMarker {
  readonly spec: MarkerSpec;
  readonly marker: Marker;
  readonly element: HTMLElement;
}

export interface RebuildOptions {
  readonly L: LeafletModule;
  readonly group: LayerGroup;
  readonly specs: readonly MarkerSpec[];
  readonly onMarkerClick: (info: MarkerClickInfo) => void;
}

function stopLeftPress(event: Event): void {
  if ((event as MouseEvent).button === 0) event.stopPropagation();
}

// The marker under a held left button, per group. A Room state can rebuild the markers between press and
// release; the browser then sends no click to either element, so a release on the same marker's new element
// counts as its click.
const pressedMarkers = new WeakMap<LayerGroup, { readonly key: string; readonly element: HTMLElement }>();

function pressMarker(group: LayerGroup, key: string, element: HTMLElement, event: MouseEvent): void {
  if (event.button !== 0) return;
  pressedMarkers.set(group, { key, element });
  const release = () => setTimeout(() => pressedMarkers.delete(group), 0);
  window.addEventListener('mouseup', release, { capture: true, once: true });
}

function releasedOnRebuilt(group: LayerGroup, key: string, event: MouseEvent): boolean {
  const pressed = pressedMarkers.get(group);
  if (event.button !== 0 || pressed === undefined || pressed.key !== key || pressed.element.isConnected) return false;
  pressedMarkers.delete(group);
  return true;
}

interface KeptMarker {
  readonly built: BuiltMarker;
  readonly looks: string;
  /** The spec the element's handlers answer for; a kept marker takes the newest. */
  readonly current: { spec: MarkerSpec };
}

const keptMarkers = new WeakMap<LayerGroup, Map<string, KeptMarker>>();

// Everything that decides what the element is; its place is not part of it.
function looksOf(spec: MarkerSpec): string {
  return [
    spec.className,
    spec.title,
    spec.color,
    spec.scale,
    spec.iconSize.join(','),
    spec.iconAnchor.join(','),
    spec.zIndexOffset,
    JSON.stringify(spec.target),
    spec.content.outerHTML,
  ].join('\u0000');
}

function makeMarker(options: RebuildOptions, spec: MarkerSpec): KeptMarker | null {
  const { L, group } = options;
  const current = { spec };
  const icon = L.divIcon({ html: spec.content, className: spec.className, iconSize: spec.iconSize, iconAnchor: spec.iconAnchor });
  const marker = L.marker(spec.latLng, {
    icon,
    title: spec.title,
    keyboard: true,
    riseOnHover: true,
    riseOffset: MARKER_RISE_OFFSET,
    zIndexOffset: spec.zIndexOffset,
    bubblingMouseEvents: false,
  });
  marker.on('click', (event) => {
    const original = (event as unknown as { originalEvent?: MouseEvent }).originalEvent;
    options.onMarkerClick({ target: current.spec.target, ctrlKey: !!original?.ctrlKey });
  });
  marker.addTo(group);
  const element = marker.getElement();
  if (!element) {
    group.removeLayer(marker);
    return null;
  }
  element.style.setProperty('--marker-scale', String(spec.scale));
  element.style.setProperty('--marker-tone', spec.color);
  element.style.setProperty('--extract-tone', spec.color);
  element.style.color = spec.color;
  element.addEventListener('mousedown', stopLeftPress);
  element.addEventListener('mousedown', (event) => pressMarker(group, current.spec.key, element, event));
  element.addEventListener('mouseup', (event) => {
    if (releasedOnRebuilt(group, current.spec.key, event)) options.onMarkerClick({ target: current.spec.target, ctrlKey: event.ctrlKey });
  });
  element.addEventListener('pointerdown', stopLeftPress);
  return { built: { spec, marker, element }, looks: looksOf(spec), current };
}

function samePlace(a: LatLngPair, b: LatLngPair): boolean {
  return a[0] === b[0] && a[1] === b[1];
}

export function rebuildMarkers(options: RebuildOptions): BuiltMarker[] {
  const { group, specs } = options;
  const before = keptMarkers.get(group) ?? new Map<string, KeptMarker>();
  const markers = new Set<unknown>([...before.values()].map((kept) => kept.built.marker));
  // Whatever else the group holds (strokes) is drawn anew by the caller.
  group.eachLayer((layer) => {
    if (!markers.has(layer)) group.removeLayer(layer);
  });

  const after = new Map<string, KeptMarker>();
  const built: BuiltMarker[] = [];
  for (const spec of specs) {
    const old = after.has(spec.key) ? undefined : before.get(spec.key);
    let kept: KeptMarker | null;
    // The very spec the marker was made or last kept for (a memo handed it back) needs no comparing.
    if (old && (old.current.spec === spec || old.looks === looksOf(spec))) {
      before.delete(spec.key);
      if (!samePlace(old.built.spec.latLng, spec.latLng)) old.built.marker.setLatLng(spec.latLng);
      old.current.spec = spec;
      kept = { ...old, built: { ...old.built, spec } };
    } else {
      kept = makeMarker(options, spec);
    }
    if (!kept) continue;
    // A second spec of one key is kept under a name no spec has, so the next rebuild removes it.
    after.set(after.has(spec.key) ? `${spec.key}\u0000${built.length}` : spec.key, kept);
    built.push(kept.built);
  }
  for (const gone of before.values()) group.removeLayer(gone.built.marker);
  keptMarkers.set(group, after);
  return built;
}

/** Cluster entries for the markers that may be grouped, anchored at their current pixel positions. */
export function clusterEntries(map: LeafletMap, built: readonly BuiltMarker[]): ClusterEntry[] {
  const entries: ClusterEntry[] = [];
  for (const { spec, element } of built) {
    const cluster = spec.cluster;
    if (!cluster) continue;
    const point = map.latLngToContainerPoint(spec.latLng as LatLngPair);
    entries.push({
      key: cluster.key,
      kind: cluster.kind,
      group: cluster.group,
      element,
      anchor: { x: point.x, y: point.y },
      title: spec.title,
      taskId: cluster.taskId,
      score: cluster.score,
    });
  }
  return entries;
}
