// The Leaflet map of a map view and its fitted box. The view and the map drawn at start-up both make their map here,
// so a map handed from one to the other shows exactly the view it would have made itself.
import type { FitBoundsOptions, Map as LeafletMap, Rectangle } from 'leaflet';
import type { MapBounds, MapSource } from '../data/types';
import { latLngBox } from './coordinates';
import type { LeafletModule } from './leafletLoader';
import { mapCrs } from './mapCrs';
import { minZoomForFit } from './mapInteraction';

export const FIT_PADDING = 18;

// A new record for every fit: Leaflet writes into the options it is handed.
const fitOptions = (): FitBoundsOptions => ({ padding: [FIT_PADDING, FIT_PADDING], animate: false });

const MIN_ZOOM = -5;
const MAX_ZOOM = 5;

/** The map with the view's options and its three panes under the standard ones. */
export function createLeafletMap(L: LeafletModule, element: HTMLElement, source: MapSource | null): LeafletMap {
  const map = L.map(element, {
    crs: mapCrs(L, source),
    dragging: false,
    touchZoom: false,
    tapHold: false,
    zoomControl: false,
    attributionControl: false,
    zoomAnimation: false,
    fadeAnimation: false,
    markerZoomAnimation: false,
    minZoom: MIN_ZOOM,
    maxZoom: MAX_ZOOM,
    zoomSnap: 0.1,
  });
  for (const [name, z] of [
    ['eft-map-background', 180],
    ['eft-map-asset', 200],
    ['eft-map-aerial', 201],
  ] as const) {
    const pane = map.createPane(name);
    pane.style.zIndex = String(z);
    pane.style.pointerEvents = 'none';
  }
  return map;
}

/**
 * The map of a view placed for another map, as a new one would start: its coordinate system, the zoom limits it was
 * made with and the box fitted. What was on it has been taken off by then.
 */
export function placeLeafletMap(L: LeafletModule, map: LeafletMap, source: MapSource | null, bounds: MapBounds): void {
  map.stop();
  map.options.crs = mapCrs(L, source);
  map.setMinZoom(MIN_ZOOM);
  map.setMaxZoom(MAX_ZOOM);
  // A reset, as on a new map: at an unchanged zoom Leaflet would pan there in whole pixels instead, a fraction of a
  // pixel away from the view a new map starts with. Leaflet takes the option, its type declarations do not name it.
  const reset: FitBoundsOptions & { reset: boolean } = { ...fitOptions(), reset: true };
  map.fitBounds(latLngBox(bounds), reset);
}

/** The minimum zoom one step below the zoom at which the whole box fits. */
export function applyMinZoom(map: LeafletMap, bounds: MapBounds): void {
  map.setMinZoom(MIN_ZOOM);
  map.setMinZoom(minZoomForFit(map.getBoundsZoom(latLngBox(bounds), false)));
}

export function fitMapBox(map: LeafletMap, bounds: MapBounds): void {
  map.fitBounds(latLngBox(bounds), fitOptions());
}

/** The faint box under the artwork that shows where the map ends. */
export function addBackgroundBox(L: LeafletModule, map: LeafletMap, bounds: MapBounds): Rectangle {
  return L.rectangle(latLngBox(bounds), {
    pane: 'eft-map-background',
    color: '#899e86',
    weight: 1,
    opacity: 0.4,
    fillColor: '#18231f',
    fillOpacity: 0.5,
    interactive: false,
  }).addTo(map);
}
