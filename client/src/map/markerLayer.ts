// Empties and refills the marker group from the view's inputs (strokes join it after, strokeLayer.ts) and returns what
// the relabel needs: each clustered marker's element and Leaflet position.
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

export function rebuildMarkers(options: RebuildOptions): BuiltMarker[] {
  const { L, group, specs } = options;
  group.clearLayers();


  const built: BuiltMarker[] = [];
  for (const spec of specs) {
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
      options.onMarkerClick({ target: spec.target, ctrlKey: !!original?.ctrlKey });
    });
    marker.addTo(group);
    const element = marker.getElement();
    if (!element) continue;
    element.style.setProperty('--marker-scale', String(spec.scale));
    element.style.setProperty('--marker-tone', spec.color);
    element.style.setProperty('--extract-tone', spec.color);
    element.style.color = spec.color;
    element.addEventListener('mousedown', stopLeftPress);
    element.addEventListener('mousedown', (event) => pressMarker(group, spec.key, element, event));
    element.addEventListener('mouseup', (event) => {
      if (releasedOnRebuilt(group, spec.key, event)) options.onMarkerClick({ target: spec.target, ctrlKey: event.ctrlKey });
    });
    element.addEventListener('pointerdown', stopLeftPress);
    built.push({ spec, marker, element });
  }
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
