import { describe, expect, it } from 'vitest';
import { isInsideRange, rangeLatLngBox, strokeTouchesRange } from './rangeSelection';

const range = { start: { x: 40, y: 10 }, end: { x: 10, y: 30 } };

describe('range selection', () => {
  it.each([
    ['inside', { x: 20, y: 20 }, true],
    ['on the left edge', { x: 10, y: 20 }, true],
    ['on a corner', { x: 40, y: 30 }, true],
    ['just right of it', { x: 40.01, y: 20 }, false],
    ['just above it', { x: 20, y: 9.99 }, false],
  ])('a point %s', (_name, point, expected) => {
    expect(isInsideRange(point, range)).toBe(expected);
  });

  it('is false without a range', () => {
    expect(isInsideRange({ x: 0, y: 0 }, null)).toBe(false);
  });

  it('a stroke touches when one point is inside, even if its segment crosses without a point inside', () => {
    expect(
      strokeTouchesRange(
        {
          points: [
            { x: 0, y: 0 },
            { x: 15, y: 15 },
          ],
        },
        range,
      ),
    ).toBe(true);
    // the segment passes through the box but no vertex lies in it
    expect(
      strokeTouchesRange(
        {
          points: [
            { x: 0, y: 20 },
            { x: 50, y: 20 },
          ],
        },
        range,
      ),
    ).toBe(false);
  });

  it('gives the Leaflet corners with y flipped at the map box top', () => {
    expect(rangeLatLngBox(range, { minX: 0, minY: 0, maxX: 100, maxY: 100 })).toEqual([
      [70, 10],
      [90, 40],
    ]);
  });
});
