// Whether a map point lies in the map box: a point from outside (a Room member, a file) must be
// checked before it reaches the map library, which loops over tiles up to any number it is given.
import type { MapBounds } from '../data/types';
import { DEFAULT_MAP_BOUNDS } from './coordinates';

const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** `x` and `y` finite and inside the box, both ends included; `z` absent or finite; `floorId` absent or a text. */
export function isPointInMapBox(point: unknown, bounds: MapBounds = DEFAULT_MAP_BOUNDS): boolean {
  if (typeof point !== 'object' || point === null) return false;
  const { x, y, z, floorId } = point as Record<string, unknown>;
  if (!isFiniteNumber(x) || !isFiniteNumber(y)) return false;
  if (x < bounds.minX || x > bounds.maxX || y < bounds.minY || y > bounds.maxY) return false;
  if (z !== undefined && !isFiniteNumber(z)) return false;
  return floorId === undefined || typeof floorId === 'string';
}
