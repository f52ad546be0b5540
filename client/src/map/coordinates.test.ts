import L from 'leaflet';
import { describe, expect, it } from 'vitest';
import type { MapSource } from '../data/types';
import { clampedMapPoint, displayTransformation, latLngBox, rotateWorldPoint, toLatLng } from './coordinates';
import { mapCrs } from './mapCrs';

function source(
  rotationDegrees: number,
  worldBounds: MapSource['worldBounds'],
  displayTransform: MapSource['displayTransform'],
): MapSource {
  return {
    rotationDegrees,
    worldBounds,
    displayTransform,
    asset: {
      kind: 'svg',
      defaultLayerId: 'G',
      url: null,
      tileFallback: null,
      tileSize: 256,
      minZoom: 2,
      maxZoom: 6,
      layers: [],
    },
  };
}

const customs = source(
  180,
  [
    [698, -307],
    [-372, 237],
  ],
  [0.239, 168.65, 0.239, 136.35],
);
const factory = source(
  90,
  [
    [77, -64.5],
    [-65.5, 67.4],
  ],
  [1.629, 119.9, 1.629, 139.3],
);
const lab = source(
  270,
  [
    [-80, -477],
    [-287, -193],
  ],
  [0.575, 281.2, 0.575, 193.7],
);

describe('map point and Leaflet position', () => {
  it('flips y into latitude and keeps x as longitude', () => {
    expect(toLatLng({ x: 25, y: 10 })).toEqual([90, 25]);
    expect(latLngBox()).toEqual([
      [0, 0],
      [100, 100],
    ]);
  });

  it.each([
    ['inside', 40, 30, { x: 30, y: 60 }],
    ['left of the box', 50, -12, { x: 0, y: 50 }],
    ['above the box', 130, 50, { x: 50, y: 0 }],
    ['below and right', -5, 250, { x: 100, y: 100 }],
  ])('clamps a pointer %s into the box', (_name, lat, lng, expected) => {
    expect(clampedMapPoint(lat, lng)).toEqual({ ...expected, z: 0 });
  });
});

describe('rotateWorldPoint', () => {
  it.each([
    [90, [0, 1]],
    [180, [-1, 0]],
    [270, [0, -1]],
  ])('rotates (1, 0) by %d degrees', (degrees, [x, z]) => {
    const [rx, rz] = rotateWorldPoint(1, 0, degrees);
    expect(rx).toBeCloseTo(x, 12);
    expect(rz).toBeCloseTo(z, 12);
  });
});

describe('displayTransformation', () => {
  // Worked by hand from the manifests' bounds, rotation and display transform.
  it.each([
    ['customs', customs, { a: 2.5573, b: 1.828, c: -1.30016, d: 192.993 }],
    ['factory', factory, { a: 2.148651, b: 10.1054, c: -2.321325, d: 245.9995 }],
    ['the Lab', lab, { a: 1.633, b: 6.925, c: -1.19025, d: 147.7 }],
  ])('gives the affine map for %s', (_name, mapSource, expected) => {
    const t = displayTransformation(mapSource)!;
    for (const key of ['a', 'b', 'c', 'd'] as const) expect(t[key]).toBeCloseTo(expected[key], 6);
  });

  it('places a map point on the pixel of its rotated world point', () => {
    // Customs rotated box: minX -698, width 1070, maxZ 307, depth 544.
    const crs = mapCrs(L, customs);
    for (const [x, y] of [
      [0, 0],
      [100, 100],
      [37.5, 61.25],
    ]) {
      const rx = -698 + (1070 * x) / 100;
      const rz = 307 - (544 * y) / 100;
      const { x: px, y: py } = crs.latLngToPoint(L.latLng(100 - y, x), 0);
      expect(px).toBeCloseTo(0.239 * rx + 168.65, 6);
      expect(py).toBeCloseTo(-0.239 * rz + 136.35, 6);
      const { x: px2, y: py2 } = crs.latLngToPoint(L.latLng(100 - y, x), 2);
      expect(px2).toBeCloseTo(4 * px, 6);
      expect(py2).toBeCloseTo(4 * py, 6);
    }
  });

  it.each([
    ['no source', null],
    [
      'zero width',
      source(
        0,
        [
          [10, -5],
          [10, 40],
        ],
        [1, 0, 1, 0],
      ),
    ],
    [
      'zero depth',
      source(
        0,
        [
          [-10, 7],
          [40, 7],
        ],
        [1, 0, 1, 0],
      ),
    ],
    [
      'non-numeric bounds',
      source(
        0,
        [
          [Number.NaN, 0],
          [10, 10],
        ],
        [1, 0, 1, 0],
      ),
    ],
    [
      'non-numeric transform',
      source(
        0,
        [
          [0, 0],
          [10, 10],
        ],
        [Number.NaN, 0, 1, 0],
      ),
    ],
  ])('falls back to the plain simple system for %s', (_name, mapSource) => {
    expect(displayTransformation(mapSource)).toBeNull();
  });
});
