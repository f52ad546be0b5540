import { describe, expect, test } from 'vitest';
import { HIT_TOLERANCE_PX, hitEntry, topmostHit } from './strokeHits';
import type { StrokeView } from './strokeRaster';

// lat, lng onto x = lng * 10, y = 100 - lat * 10: one position unit is 10 px.
const m: StrokeView['m'] = [0, 0, 10, 100, -10, 0];
const entry = (pairs: number[][]) => hitEntry({ latLngs: new Float64Array(pairs.flat()) });
// A pixel offset from screen point (x, y) as a position under the mapping above.
const at = (x: number, y: number) => ({ lat: (100 - y) / 10, lng: x / 10 });

describe('topmostHit', () => {
  // Screen y = 50 from x = 0 to x = 100.
  const line = entry([
    [5, 0],
    [5, 10],
  ]);
  test.each([
    ['on the line', 50, 50, true],
    ['just inside the tolerance above it', 50, 50 - (HIT_TOLERANCE_PX - 0.1), true],
    ['just outside the tolerance below it', 50, 50 + HIT_TOLERANCE_PX + 0.1, false],
    ['past the end, within the round cap', 100 + HIT_TOLERANCE_PX - 0.1, 50, true],
    ['past the end, outside the cap', 100 + HIT_TOLERANCE_PX + 0.1, 50, false],
    ['diagonally off the end, inside along each axis but not in distance', 106, 56, false],
  ])('a point %s', (_name, x, y, hit) => {
    const p = at(x, y);
    expect(topmostHit([line], p.lat, p.lng, m)).toBe(hit ? 0 : -1);
  });

  test('the tolerance is in screen pixels, whatever the zoom', () => {
    // Half a position unit off the line: 5 px at this zoom, 50 px at ten times the scale.
    const zoomed: StrokeView['m'] = [0, 0, 100, 1000, -100, 0];
    expect(topmostHit([line], 5.5, 5, m)).toBe(0);
    expect(topmostHit([line], 5.5, 5, zoomed)).toBe(-1);
  });

  test('a mapping with unequal scales per axis and swapped axes keeps the tolerance in pixels', () => {
    // x = 20 * lat, y = 5 * lng: a vertical screen line where lat = 2 (x = 40).
    const skewed: StrokeView['m'] = [0, 20, 0, 0, 0, 5];
    const vertical = entry([
      [2, 0],
      [2, 20],
    ]);
    expect(topmostHit([vertical], 2 + 7 / 20, 10, skewed)).toBe(0);
    expect(topmostHit([vertical], 2 + 8 / 20, 10, skewed)).toBe(-1);
  });

  test('the last drawn of overlapping strokes wins; a stroke elsewhere is passed over', () => {
    const other = entry([
      [5, 2],
      [5, 8],
    ]);
    const far = entry([
      [90, 90],
      [91, 91],
    ]);
    const p = at(50, 50);
    expect(topmostHit([line, other, far], p.lat, p.lng, m)).toBe(1);
    expect(topmostHit([other, line, far], p.lat, p.lng, m)).toBe(1);
    expect(topmostHit([far], p.lat, p.lng, m)).toBe(-1);
    expect(topmostHit([], p.lat, p.lng, m)).toBe(-1);
  });

  test('every segment of a long stroke is found, across the boxes it is split into', () => {
    // A staircase of 1,000 points: each segment is only near its own stretch of the stroke.
    const pairs: number[][] = [];
    for (let i = 0; i < 1000; i++) pairs.push([i % 2 === 0 ? i : i - 1, i % 2 === 0 ? i - 1 : i].map((v) => v / 10));
    const stair = entry(pairs);
    for (let i = 1; i < 1000; i++) {
      const [aLat, aLng] = pairs[i - 1];
      const [bLat, bLng] = pairs[i];
      expect(topmostHit([stair], (aLat + bLat) / 2, (aLng + bLng) / 2, m), `segment ${i}`).toBe(0);
    }
    // Well off the staircase's diagonal.
    expect(topmostHit([stair], 60, 20, m)).toBe(-1);
  });

  test('a stroke whose points all coincide is hit around that point', () => {
    const dot = entry([
      [5, 5],
      [5, 5],
    ]);
    expect(topmostHit([dot], 5, 5.5, m)).toBe(0);
    expect(topmostHit([dot], 5, 6, m)).toBe(-1);
  });

  test.each([
    ['a flat mapping', [0, 0, 0, 0, 0, 0] as const, 5, 5],
    ['a position that is not a number', m, Number.NaN, 5],
  ])('%s hits nothing', (_name, mapping, lat, lng) => {
    expect(topmostHit([line], lat, lng, mapping)).toBe(-1);
  });
});
