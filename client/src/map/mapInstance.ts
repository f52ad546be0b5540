// The Leaflet map of a map view and its fitted box. The view and the map drawn at start-up both make their map here,
// so a map handed from one to the other shows exactly the view it would have made itself.
import type { Map as LeafletMap, Rectangle } from 'leaflet';
import type { MapBounds, MapSource } from '../data/types';
import { displayTransformation, latLngBox } from './coordinates';
import type { LeafletModule } from './leafletLoader';
import { minZoomForFit } from './mapInteraction';

export const FIT_PADDING = 18;

/** The map with the view's options and its three panes under the standard ones. */
export function createLeafletMap(L: LeafletModule, element: HTMLElement, source: MapSource | null): LeafletMap {
  const t = displayTransformation(source);
  const crs = t
    ? L.extend({}, L.CRS.Simple, { transformation: new L.Transformation(t.a, t.b, t.c, t.d) })
    : L.CRS.Simple;
  const map = L.map(element, {
    crs,
    dragging: false,
    touchZoom: false,
    tapHold: false,
    zoomControl: false,
    attributionControl: false,
    zoomAnimation: false,
    fadeAnimation: false,
    markerZoomAnimation: false,
    minZoom: -5,
    maxZoom: 5,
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

/** The minimum zoom one step below the zoom at which the whole box fits. */
export function applyMinZoom(map: LeafletMap, bounds: MapBounds): void {
  map.setMinZoom(-5);
  map.setMinZoom(minZoomForFit(map.getBoundsZoom(latLngBox(bounds), false)));
}

export function fitMapBox(map: LeafletMap, bounds: MapBounds): void {
  map.fitBounds(latLngBox(bounds), { padding: [FIT_PADDING, FIT_PADDING], animate: false });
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
