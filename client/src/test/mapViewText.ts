// The map view's fixed texts for tests that mount it.
import type { MapViewText } from '../map/MapView';

export const mapViewText: MapViewText = {
  loading: 'Loading map data',
  unavailable: 'Map data unavailable',
  aerialUnavailable: 'Aerial data unavailable',
  retry: 'Retry',
  zoomIn: 'Zoom in',
  zoomOut: 'Zoom out',
  fit: 'Fit map',
};
