// The range-delete rectangle: which points and strokes it hits, and its Leaflet corner pair.
import type { MapBounds } from '../../data/types';
import type { LatLngBox } from '../coordinates';

export interface RangePoint {
  readonly x: number;
  readonly y: number;
}

export interface RangeSelection {
  readonly start: RangePoint;
  readonly end: RangePoint;
}

/** Edges are inside, so a pin exactly on the rectangle's border is hit. */
export function isInsideRange(point: RangePoint, range: RangeSelection | null | undefined): boolean {
  if (!range) return false;
  const { start, end } = range;
  return (
    Math.min(start.x, end.x) <= point.x &&
    point.x <= Math.max(start.x, end.x) &&
    Math.min(start.y, end.y) <= point.y &&
    point.y <= Math.max(start.y, end.y)
  );
}

export function strokeTouchesRange(
  stroke: { readonly points: readonly RangePoint[] },
  range: RangeSelection | null | undefined,
): boolean {
  return stroke.points.some((point) => isInsideRange(point, range));
}

export function rangeLatLngBox(range: RangeSelection, bounds: MapBounds): LatLngBox {
  const { start, end } = range;
  return [
    [bounds.maxY - Math.max(start.y, end.y), Math.min(start.x, end.x)],
    [bounds.maxY - Math.min(start.y, end.y), Math.max(start.x, end.x)],
  ];
}
