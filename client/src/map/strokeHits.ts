// Which stroke lies under a point, for the delete tool when the strokes are drawn by the
// worker and no page element takes their clicks. Boxes are kept in map positions (lat, lng),
// so a zoom or pan rebuilds nothing; distances are measured in screen pixels through the
// view's affine mapping, as the eye judges them. No DOM, no Leaflet.
import type { StrokeView } from './strokeRaster';
import { LINE } from './strokeRaster';

/** Pixels beyond a line's edge that still hit it, as Leaflet's renderer counts them. */
export const HIT_SLACK_PX = 6;
/** A point within this many pixels of a line's centre hits it. */
export const HIT_TOLERANCE_PX = LINE.weight / 2 + HIT_SLACK_PX;

// Segments per box below the stroke's own: small enough that a hit tests a few dozen
// segments, large enough that a cap-sized stroke has only a few dozen boxes.
const CHUNK = 16;

/** One stroke's positions as lat, lng pairs, at least two points. */
export interface HitShape {
  readonly latLngs: Float64Array;
}

/** A stroke's boxes: the whole stroke's, then one per run of CHUNK segments, each minLat, minLng, maxLat, maxLng. */
export interface HitEntry {
  readonly latLngs: Float64Array;
  readonly box: Float64Array;
  readonly chunks: Float64Array;
}

function boxOf(latLngs: Float64Array, from: number, to: number, out: Float64Array, at: number): void {
  let minLat = Infinity;
  let minLng = Infinity;
  let maxLat = -Infinity;
  let maxLng = -Infinity;
  for (let i = from; i <= to; i++) {
    const lat = latLngs[2 * i];
    const lng = latLngs[2 * i + 1];
    if (lat < minLat) minLat = lat;
    if (lat > maxLat) maxLat = lat;
    if (lng < minLng) minLng = lng;
    if (lng > maxLng) maxLng = lng;
  }
  out[at] = minLat;
  out[at + 1] = minLng;
  out[at + 2] = maxLat;
  out[at + 3] = maxLng;
}

export function hitEntry(shape: HitShape): HitEntry {
  const { latLngs } = shape;
  const last = (latLngs.length >> 1) - 1;
  const count = Math.max(1, Math.ceil(last / CHUNK));
  const chunks = new Float64Array(count * 4);
  for (let c = 0; c < count; c++) boxOf(latLngs, c * CHUNK, Math.min(last, (c + 1) * CHUNK), chunks, c * 4);
  const box = new Float64Array(4);
  boxOf(latLngs, 0, Math.max(0, last), box, 0);
  return { latLngs, box, chunks };
}

const outsideBox = (b: Float64Array, at: number, lat: number, lng: number, dLat: number, dLng: number) =>
  lat < b[at] - dLat || lat > b[at + 2] + dLat || lng < b[at + 1] - dLng || lng > b[at + 3] + dLng;

function segmentDistance2(px: number, py: number, ax: number, ay: number, bx: number, by: number): number {
  const dx = bx - ax;
  const dy = by - ay;
  const length2 = dx * dx + dy * dy;
  let t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const ex = ax + t * dx - px;
  const ey = ay + t * dy - py;
  return ex * ex + ey * ey;
}

function entryHit(
  entry: HitEntry,
  lat: number,
  lng: number,
  dLat: number,
  dLng: number,
  m: StrokeView['m'],
  px: number,
  py: number,
  tolerance2: number,
): boolean {
  if (outsideBox(entry.box, 0, lat, lng, dLat, dLng)) return false;
  const { latLngs, chunks } = entry;
  const last = (latLngs.length >> 1) - 1;
  for (let c = 0; c * 4 < chunks.length; c++) {
    if (outsideBox(chunks, c * 4, lat, lng, dLat, dLng)) continue;
    const end = Math.min(last, (c + 1) * CHUNK);
    let i = c * CHUNK;
    let ax = m[0] + m[1] * latLngs[2 * i] + m[2] * latLngs[2 * i + 1];
    let ay = m[3] + m[4] * latLngs[2 * i] + m[5] * latLngs[2 * i + 1];
    for (i += 1; i <= end; i++) {
      const bx = m[0] + m[1] * latLngs[2 * i] + m[2] * latLngs[2 * i + 1];
      const by = m[3] + m[4] * latLngs[2 * i] + m[5] * latLngs[2 * i + 1];
      if (segmentDistance2(px, py, ax, ay, bx, by) <= tolerance2) return true;
      ax = bx;
      ay = by;
    }
  }
  return false;
}

/**
 * The index in drawing order of the topmost entry within `tolerance` pixels of the position,
 * or -1. `m` maps a position onto the screen as a view's mapping does.
 */
export function topmostHit(
  entries: readonly HitEntry[],
  lat: number,
  lng: number,
  m: StrokeView['m'],
  tolerance = HIT_TOLERANCE_PX,
): number {
  const det = m[1] * m[5] - m[2] * m[4];
  if (!Number.isFinite(det) || det === 0 || !Number.isFinite(lat) || !Number.isFinite(lng)) return -1;
  // The box, in positions, around the screen square of the tolerance.
  const dLat = (tolerance * (Math.abs(m[5]) + Math.abs(m[2]))) / Math.abs(det);
  const dLng = (tolerance * (Math.abs(m[4]) + Math.abs(m[1]))) / Math.abs(det);
  const px = m[0] + m[1] * lat + m[2] * lng;
  const py = m[3] + m[4] * lat + m[5] * lng;
  const tolerance2 = tolerance * tolerance;
  for (let k = entries.length - 1; k >= 0; k--) {
    if (entryHit(entries[k], lat, lng, dLat, dLng, m, px, py, tolerance2)) return k;
  }
  return -1;
}
