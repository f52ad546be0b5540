// The map drawn at start, before React and the workspace have loaded: the first map's Leaflet instance, panes,
// background box and artwork, made as the map view makes them and placed where the map stage will be. The map view
// adopts it when it mounts with the same map, so the map is neither drawn twice nor fetched twice.
import type { Map as LeafletMap, Rectangle, SVGOverlay } from 'leaflet';
import type { MapBounds, MapSource } from '../data/types';
import { displayTransformation, latLngBox } from './coordinates';
import type { FirstMapPlan } from './firstArtwork';
import type { LeafletModule } from './leafletLoader';
import { maxZoomForLayer } from './mapInteraction';
import { addBackgroundBox, applyMinZoom, createLeafletMap, fitMapBox } from './mapInstance';
import { resolveMapLayer, type ResolvedMapLayer } from './mapLayers';
import { defaultPackagedArtwork } from './packagedArtwork';
import './mapView.css';
import './firstMap.css';

/** Marks the map element while it stands in the map stage's place, outside the app. */
export const FIRST_MAP_CLASS = 'first-map';

/** What the map view has in hand when it mounts. */
export interface FirstMapRequest {
  readonly mapId: string;
  readonly floorId: string;
  readonly source: MapSource | null;
  readonly bounds: MapBounds;
  readonly aerialPercent: number;
}

export interface AdoptedOverlay {
  readonly overlay: SVGOverlay;
  readonly url: string;
  readonly layerId: string;
}

export interface AdoptedMap {
  readonly L: LeafletModule;
  readonly element: HTMLDivElement;
  readonly map: LeafletMap;
  readonly background: Rectangle;
  /** Null when the artwork had not arrived yet: the view then loads it from the shared cache. */
  readonly overlay: AdoptedOverlay | null;
}

export interface FirstMapLoaders {
  readonly leaflet: () => Promise<LeafletModule>;
  readonly artwork: (layer: ResolvedMapLayer) => Promise<SVGSVGElement>;
  /** Resolves once the frame that shows the artwork has been painted. */
  readonly painted?: () => Promise<void>;
}

interface Built {
  readonly L: LeafletModule;
  readonly element: HTMLDivElement;
  readonly map: LeafletMap;
  readonly background: Rectangle;
  overlay: SVGOverlay | null;
}

interface Pending {
  readonly plan: FirstMapPlan;
  built: Built | null;
}

let current: Pending | null = null;

// Two frames after the artwork went in, and out of their callbacks: the frame that shows it has been painted.
const afterPaint = () =>
  new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 0))));

function build(L: LeafletModule, plan: FirstMapPlan, host: HTMLElement): Built {
  const element = host.ownerDocument.createElement('div');
  element.className = `map-view-leaflet ${FIRST_MAP_CLASS}`;
  element.setAttribute('aria-label', plan.mapName);
  host.appendChild(element);
  // The same steps as the view: create and fit, then the first view's zoom limits and fit.
  const map = createLeafletMap(L, element, plan.source);
  fitMapBox(map, plan.bounds);
  map.setMaxZoom(maxZoomForLayer(plan.layer.maxZoom));
  applyMinZoom(map, plan.bounds);
  fitMapBox(map, plan.bounds);
  return { L, element, map, background: addBackgroundBox(L, map, plan.bounds), overlay: null };
}

function destroy(built: Built | null): void {
  if (!built) return;
  built.map.stop();
  built.map.remove();
  built.map.off();
  built.element.remove();
}

/**
 * Draws the plan's map on `host` (the page body) as soon as Leaflet is in, and its artwork when that arrives.
 * The result settles once the artwork has been painted, or the map could not be drawn; it never fails.
 */
export function startFirstMap(plan: FirstMapPlan, host: HTMLElement, loaders: FirstMapLoaders): Promise<void> {
  destroy(current?.built ?? null);
  const entry: Pending = { plan, built: null };
  current = entry;
  const library = loaders.leaflet();
  const artwork = loaders.artwork(plan.layer);
  library.then(
    (L) => {
      if (current === entry) entry.built = build(L, plan, host);
    },
    () => {
      if (current === entry) current = null;
    },
  );
  return Promise.all([library, artwork]).then(
    ([L, svg]) => {
      const built = entry.built;
      if (current !== entry || !built) return undefined;
      // As the view's overlay: the illustration pane, not interactive, at the share's opacity.
      built.overlay = L.svgOverlay(svg, latLngBox(plan.bounds), {
        pane: 'eft-map-asset',
        interactive: false,
        opacity: plan.opacity,
      }).addTo(built.map);
      return (loaders.painted ?? afterPaint)();
    },
    () => undefined,
  );
}

function sameFirstView(plan: FirstMapPlan, request: FirstMapRequest): boolean {
  if (request.mapId !== plan.mapId || request.floorId !== plan.floorId || request.aerialPercent >= 100) return false;
  const box = (b: MapBounds) => [b.minX, b.minY, b.maxX, b.maxY].join();
  if (box(request.bounds) !== box(plan.bounds)) return false;
  // The stored data index may place or draw the map differently from the packaged one.
  const layer = resolveMapLayer(request.source, 'illustration', request.floorId, defaultPackagedArtwork);
  const view = (source: MapSource | null, l: ResolvedMapLayer | null) =>
    JSON.stringify([
      displayTransformation(source),
      l?.kind,
      l?.url,
      l?.sourceSha256,
      l?.layerId,
      l?.defaultLayerId,
      l?.maxZoom,
    ]);
  return view(request.source, layer) === view(plan.source, plan.layer);
}

/**
 * Hands the map drawn at start to the map view when it shows the same map, floor, placement and artwork. Otherwise
 * (or before Leaflet was in) the drawn map is removed and the view makes its own. Either way it is handed out once.
 */
export function takeFirstMap(request: FirstMapRequest): AdoptedMap | null {
  const entry = current;
  current = null;
  if (!entry) return null;
  const built = entry.built;
  if (!built || !sameFirstView(entry.plan, request)) {
    destroy(built);
    return null;
  }
  built.element.classList.remove(FIRST_MAP_CLASS);
  const overlay = built.overlay
    ? { overlay: built.overlay, url: entry.plan.layer.url, layerId: entry.plan.layer.layerId }
    : null;
  return { L: built.L, element: built.element, map: built.map, background: built.background, overlay };
}

/** Removes the map drawn at start, if any (the app could not start, or tests). */
export function discardFirstMap(): void {
  const entry = current;
  current = null;
  destroy(entry?.built ?? null);
}
