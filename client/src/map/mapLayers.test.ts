import { describe, expect, it } from 'vitest';
import type { MapLayer, MapManifest } from '../data/types';
import {
  nextAerialChoice,
  preferredDetailLayer,
  resolveAerialPercent,
  resolveMapLayer,
  type AerialChoice,
} from './mapLayers';

const DIGEST = 'a'.repeat(64);
const layer = (id: string, aerial: boolean): MapLayer => ({
  id,
  label: id,
  url: 'https://maps.example/maps/svg/Customs.svg',
  bundledAssetKey: 'corvel/Customs.svg',
  sourceSha256: DIGEST,
  aerialUrl: aerial ? `https://maps.example/maps/customs/${id}/{z}/{x}/{y}.png` : null,
});

const customs: MapManifest = {
  id: 'customs',
  sourceKey: 'customs',
  displayName: 'Customs',
  floorDataStatus: 'available',
  sourceFloorCount: 3,
  floors: [
    { id: 'G', label: 'G' },
    { id: 'B1', label: 'B1' },
    { id: '1F', label: '1F' },
  ],
  coordinateTransformVersion: 'private-alpha-v0.1.0',
  source: {
    rotationDegrees: 180,
    worldBounds: [
      [698, -307],
      [-372, 237],
    ],
    displayTransform: [0.239, 168.65, 0.239, 136.35],
    asset: {
      kind: 'svg',
      defaultLayerId: 'G',
      url: 'https://maps.example/maps/svg/Customs.svg',
      tileFallback: null,
      tileSize: 256,
      minZoom: 2,
      maxZoom: 6,
      layers: [layer('G', true), layer('B1', true), layer('1F', false)],
    },
  },
};

const packaged = (key: string | null | undefined, digest: string | null | undefined) =>
  key === 'corvel/Customs.svg' && (!digest || digest === DIGEST) ? '/assets/Customs.svg' : null;

describe('resolveMapLayer', () => {
  it('uses the packaged artwork when key and digest match, else the layer URL', () => {
    expect(resolveMapLayer(customs.source, 'illustration', 'B1', packaged)).toMatchObject({
      kind: 'svg',
      url: '/assets/Customs.svg',
      sourceSha256: DIGEST,
      layerId: 'B1',
      defaultLayerId: 'G',
    });
    const otherDigest = () => null;
    expect(resolveMapLayer(customs.source, 'illustration', 'B1', otherDigest)?.url).toBe(
      'https://maps.example/maps/svg/Customs.svg',
    );
  });

  it('gives aerial tiles without a digest, and falls back to the default layer for an unknown floor', () => {
    expect(resolveMapLayer(customs.source, 'aerial', 'nowhere')).toEqual({
      kind: 'tiles',
      url: 'https://maps.example/maps/customs/G/{z}/{x}/{y}.png',
      sourceSha256: null,
      layerId: 'G',
      defaultLayerId: 'G',
      tileSize: 256,
      minZoom: 2,
      maxZoom: 6,
    });
  });

  it('gives none without a source or without artwork', () => {
    expect(resolveMapLayer(null, 'illustration', 'G')).toBeNull();
    expect(resolveMapLayer(customs.source, 'aerial', '1F')).toBeNull();
    expect(preferredDetailLayer(customs.source, '1F')?.style).toBe('illustration');
    expect(preferredDetailLayer(customs.source, 'B1')?.style).toBe('aerial');
    expect(preferredDetailLayer(null, 'G')).toBeNull();
  });
});

describe('resolveAerialPercent', () => {
  // Plays a sequence of floor and blend choices the way the root component does.
  function session(defaultPercent = 0) {
    let choice: AerialChoice | null = null;
    const floors: Record<string, string> = {};
    const render = (percentDefault = defaultPercent) => {
      const r = resolveAerialPercent(customs, floors, choice, percentDefault);
      choice = nextAerialChoice(choice, r);
      return r;
    };
    return {
      render,
      floor(id: string) {
        floors.customs = id;
        return render();
      },
      choose(percent: number) {
        choice = { scope: render().scope, aerialPercent: percent };
        return render();
      },
    };
  }

  it('starts on the first floor with the default share and offers the blend there', () => {
    expect(session(30).render()).toEqual({
      floorId: 'G',
      aerialAvailable: true,
      blendAvailable: true,
      scope: 'customs:G:30',
      aerialPercent: 30,
      style: 'illustration',
    });
  });

  it('does not carry a blend to other floors and forgets it on the way back', () => {
    const s = session(0);
    expect(s.choose(40).aerialPercent).toBe(40);
    expect(s.floor('B1')).toMatchObject({ aerialPercent: 0, style: 'illustration', blendAvailable: false });
    expect(s.floor('G').aerialPercent).toBe(0);
  });

  it('keeps the aerial style on floors with tiles and falls back where there are none', () => {
    const s = session(0);
    s.choose(100);
    expect(s.floor('B1')).toMatchObject({ aerialPercent: 100, style: 'aerial' });
    expect(s.floor('1F')).toMatchObject({ aerialPercent: 0, style: 'illustration', aerialAvailable: false });
    expect(s.floor('G').aerialPercent).toBe(0);
  });

  it('allows only 0 or 100 off the default floor', () => {
    const s = session(0);
    s.floor('B1');
    expect(s.choose(60).aerialPercent).toBe(0);
    expect(s.choose(100).aerialPercent).toBe(100);
  });

  it('shows a changed default on the default floor through the new scope', () => {
    const s = session(0);
    s.choose(70);
    expect(s.render(50)).toMatchObject({ scope: 'customs:G:50', aerialPercent: 50 });
  });
});
