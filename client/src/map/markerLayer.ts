// Empties and refills the marker group from the view's inputs and returns what
// the relabel needs: each clustered marker's element and Leaflet position.
import type { LayerGroup, Map as LeafletMap, Marker } from 'leaflet';
import { toLatLng, type LatLngPair } from './coordinates';
import type { ClusterEntry } from './labelClusters';
import type { LeafletModule } from './leafletLoader';
import type { MapTool, Stroke } from './mapTypes';
import { MARKER_RISE_OFFSET, safeHexColor } from './markerStyle';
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
  readonly strokes: readonly Stroke[];
  readonly userColor: string;
  readonly armedTool: MapTool | null;
  readonly onMarkerClick: (info: MarkerClickInfo) => void;
  readonly onStrokeClick: (strokeId: string) => void;
}

const finitePoint = (p: { x: unknown; y: unknown }) =>
  typeof p?.x === 'number' && typeof p?.y === 'number' && Number.isFinite(p.x) && Number.isFinite(p.y);

function stopLeftPress(event: Event): void {
  if ((event as MouseEvent).button === 0) event.stopPropagation();
}

export function rebuildMarkers(options: RebuildOptions): BuiltMarker[] {
  const { L, group, specs, strokes, userColor, armedTool } = options;
  group.clearLayers();
  const deleting = armedTool === 'delete';

  for (const stroke of strokes) {
    const points = (stroke.points ?? []).filter(finitePoint).map((p) => toLatLng(p));
    if (points.length < 2) continue;
    L.polyline(points, {
      color: '#06100d',
      weight: 5,
      opacity: 0.64,
      interactive: false,
      className: 'map-stroke-casing',
      lineCap: 'round',
      lineJoin: 'round',
    }).addTo(group);
    const line = L.polyline(points, {
      color: safeHexColor(stroke.ownerColor, safeHexColor(userColor, '#9eae88')),
      weight: 3.25,
      opacity: 0.96,
      interactive: deleting,
      className: deleting ? 'map-stroke is-deletable' : 'map-stroke',
      lineCap: 'round',
      lineJoin: 'round',
      bubblingMouseEvents: true,
    });
    line.on('click', (event) => {
      if (!deleting) return;
      L.DomEvent.stop(event.originalEvent);
      options.onStrokeClick(stroke.strokeId);
    });
    line.addTo(group);
  }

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
