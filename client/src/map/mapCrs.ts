// The coordinate system every Leaflet map of a map source is made with, so the view, the mini map and the tests
// project a position onto the same pixel.
import type { CRS } from 'leaflet';
import type { MapSource } from '../data/types';
import { displayTransformation } from './coordinates';
import type { LeafletModule } from './leafletLoader';

/** Leaflet's plain system, turned as the source places the artwork. */
export function mapCrs(L: LeafletModule, source: MapSource | null | undefined): CRS {
  const t = displayTransformation(source);
  return t ? L.extend({}, L.CRS.Simple, { transformation: new L.Transformation(t.a, t.b, t.c, t.d) }) : L.CRS.Simple;
}
