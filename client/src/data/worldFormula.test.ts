import { describe, expect, it } from 'vitest';
import cases from './world-to-map-cases.json';
import { packagedIndex } from '../test/packagedIndex';
import { manifestForMap } from './manifests';
import { percentToWorld, rotatePoint, round6, worldToPercent } from './worldFormula.mjs';
import type { WorldBounds } from './types';

const rowFor = (mapId: string) => cases.maps.find((m) => m.mapId === mapId)!;
const bounds = (mapId: string) => rowFor(mapId).worldBounds as unknown as WorldBounds;

describe('world-to-map formula', () => {
  it('uses the same placement rows as the packaged manifests', () => {
    expect(cases.maps.map((m) => m.mapId)).toEqual(packagedIndex.mapManifests.map((m) => m.id));
    for (const row of cases.maps) {
      const source = manifestForMap(packagedIndex, row.mapId).source!;
      expect([row.rotationDegrees, row.worldBounds]).toEqual([source.rotationDegrees, source.worldBounds]);
    }
  });

  it.each(cases.cases)('places $mapId world ($world.x, $world.z)', (c) => {
    const row = rowFor(c.mapId);
    const p = worldToPercent(bounds(c.mapId), row.rotationDegrees, c.world.x, c.world.z);
    const inside = p.x >= 0 && p.x <= 100 && p.y >= 0 && p.y <= 100;
    expect(inside).toBe(c.inside);
    if (c.percent) expect({ x: round6(p.x), y: round6(p.y) }).toEqual(c.percent);
  });

  it.each(cases.directions)('turns a forward vector into the yaw on $mapId', (c) => {
    const [rx, rz] = rotatePoint(c.forward.x, c.forward.z, rowFor(c.mapId).rotationDegrees);
    const yaw = ((Math.atan2(rx, rz) * 180) / Math.PI + 360) % 360;
    expect(yaw).toBeCloseTo(c.yawDegrees, 9);
  });

  it('inverts on every map', () => {
    for (const row of cases.maps) {
      const b = row.worldBounds as unknown as WorldBounds;
      const w = percentToWorld(b, row.rotationDegrees, 12.5, 80);
      const back = worldToPercent(b, row.rotationDegrees, w.x, w.z);
      expect(back.x).toBeCloseTo(12.5, 9);
      expect(back.y).toBeCloseTo(80, 9);
    }
  });

  it('rounds to six decimals without a negative zero', () => {
    expect(round6(-0.0000001)).toBe(0);
    expect(Object.is(round6(-0.0000001), -0)).toBe(false);
    expect(round6(1.23456749)).toBe(1.234567);
  });
});
