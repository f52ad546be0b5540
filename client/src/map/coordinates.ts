// The coordinate model shared by every map Part: map points in percent of the
// map box, Leaflet positions (lat = maxY - y, lng = x) and the per-map affine
// transformation onto the artwork's pixel plane. No Leaflet import here.
import type { MapBounds, MapSource } from '../data/types';
import type { MapPoint } from './mapTypes';

export type LatLngPair = [number, number];
export type LatLngBox = [LatLngPair, LatLngPair];

export interface DisplayTransformation {
  readonly a: number;
  readonly b: number;
  readonly c: number;
  readonly d: number;
}

export const DEFAULT_MAP_BOUNDS: MapBounds = { minX: 0, minY: 0, maxX: 100, maxY: 100 };

/** The point on a floor; the empty floor id is the map without floors. */
export function withFloor(point: MapPoint, floorId: string): MapPoint {
  const { x, y, z } = point;
  return floorId === '' ? { x, y, z } : { x, y, z, floorId };
}

export function toLatLng(point: { x: number; y: number }, bounds: MapBounds = DEFAULT_MAP_BOUNDS): LatLngPair {
  return [bounds.maxY - point.y, point.x];
}

export function latLngBox(bounds: MapBounds = DEFAULT_MAP_BOUNDS): LatLngBox {
  return [
    [bounds.minY, bounds.minX],
    [bounds.maxY, bounds.maxX],
  ];
}

function clamp(value: number, min: number, max: number): number {
  if (Number.isNaN(value)) return min;
  return Math.min(max, Math.max(min, value));
}

/** The map point under a pointer, held inside the box so tool output never leaves it. */
export function clampedMapPoint(lat: number, lng: number, bounds: MapBounds = DEFAULT_MAP_BOUNDS): MapPoint {
  return {
    x: clamp(lng, bounds.minX, bounds.maxX),
    y: clamp(bounds.maxY - lat, bounds.minY, bounds.maxY),
    z: 0,
  };
}

/** The same rotation the scanner applies to screenshot positions. */
export function rotateWorldPoint(x: number, z: number, degrees: number): [number, number] {
  const r = (degrees * Math.PI) / 180;
  const cos = Math.cos(r);
  const sin = Math.sin(r);
  return [x * cos - z * sin, x * sin + z * cos];
}

/** The affine map from Leaflet position to zoom-0 pixels, or null for the plain simple system. */
export function displayTransformation(source: MapSource | null | undefined): DisplayTransformation | null {
  if (!source) return null;
  const bounds = source.worldBounds;
  const transform = source.displayTransform;
  if (!Array.isArray(bounds) || bounds.length < 2 || !Array.isArray(transform) || transform.length < 4) return null;
  const [[x1, z1], [x2, z2]] = bounds;
  const corners = [
    rotateWorldPoint(x1, z1, source.rotationDegrees),
    rotateWorldPoint(x1, z2, source.rotationDegrees),
    rotateWorldPoint(x2, z1, source.rotationDegrees),
    rotateWorldPoint(x2, z2, source.rotationDegrees),
  ];
  const xs = corners.map((corner) => corner[0]);
  const zs = corners.map((corner) => corner[1]);
  const minX = Math.min(...xs);
  const maxX = Math.max(...xs);
  const minZ = Math.min(...zs);
  const maxZ = Math.max(...zs);
  const width = maxX - minX;
  const depth = maxZ - minZ;
  // NaN fails both comparisons, so non-numbers fall back too.
  if (!(width > 0) || !(depth > 0)) return null;
  const [scaleX, offsetX, scaleY, offsetY] = transform;
  const result = {
    a: (scaleX * width) / 100,
    b: scaleX * minX + offsetX,
    c: (-scaleY * depth) / 100,
    d: -scaleY * minZ + offsetY,
  };
  return [result.a, result.b, result.c, result.d].every(Number.isFinite) ? result : null;
}
