import { cleanup, render } from '@testing-library/react';
import * as Leaflet from 'leaflet';
import { afterEach, describe, expect, it } from 'vitest';
import { mapBoundsFor } from '../data/manifests';
import { packagedMapSource } from '../data/packagedMapSource';
import type { MapManifest, MapSource } from '../data/types';
import { planFirstMap, type FirstMapPlan } from './firstArtwork';
import { discardFirstMap, startFirstMap, takeFirstMap, type FirstMapLoaders, type FirstMapRequest } from './firstMap';
import type { LeafletModule } from './leafletLoader';
import { MapView, type MapViewProps } from './MapView';
import { defaultPreferences } from '../preferences/preferences';
import { mapViewText } from '../test/mapViewText';

const L = Leaflet;
const maps = packagedMapSource.maps;
const manifest = (id: string): MapManifest => maps.find((m) => m.id === id)!;
const stored = (value: Record<string, unknown>) => JSON.stringify(value);

function svg(): SVGSVGElement {
  return document.createElementNS('http://www.w3.org/2000/svg', 'svg');
}

/** Loaders that resolve when the test says so. */
function loaders() {
  let giveLeaflet!: (l: LeafletModule) => void;
  let giveArtwork!: (s: SVGSVGElement) => void;
  const requested: string[] = [];
  const value: FirstMapLoaders = {
    leaflet: () => new Promise((done) => (giveLeaflet = done)),
    artwork: (layer) => {
      requested.push(layer.url);
      return new Promise((done) => (giveArtwork = done));
    },
    painted: () => Promise.resolve(),
  };
  return { value, requested, leaflet: () => giveLeaflet(L), artwork: () => giveArtwork(svg()) };
}

async function drawn(plan: FirstMapPlan) {
  const l = loaders();
  const settled = startFirstMap(plan, document.body, l.value);
  l.leaflet();
  l.artwork();
  await settled;
  return l;
}

function requestFor(plan: FirstMapPlan, change: Partial<FirstMapRequest> = {}): FirstMapRequest {
  return {
    mapId: plan.mapId,
    floorId: plan.floorId,
    source: plan.source,
    bounds: plan.bounds,
    aerialPercent: 0,
    ...change,
  };
}

const standIns = () => document.querySelectorAll('.first-map');

afterEach(() => {
  cleanup();
  discardFirstMap();
  document.body.replaceChildren();
});

describe('planFirstMap', () => {
  it.each([
    ['nothing stored: the default map', null, { mapId: 'woods', floorId: 'Ground_Level', opacity: 1 }],
    ['unreadable storage: the default map', '{not json', { mapId: 'woods', opacity: 1 }],
    [
      'the stored map',
      stored({ selectedMapId: 'customs' }),
      { mapId: 'customs', mapName: 'Customs', floorId: 'Ground_Level', opacity: 1 },
    ],
    ['an unknown map: the first manifest', stored({ selectedMapId: 'atlantis' }), { mapId: maps[0].id }],
    [
      'a blend share rounded as the app rounds it',
      stored({ selectedMapId: 'customs', defaultMapAerialPercent: 37 }),
      { mapId: 'customs', opacity: 0.6 },
    ],
    [
      'a full aerial share where the map has no aerial imagery',
      stored({ selectedMapId: 'lighthouse', defaultMapAerialPercent: 100 }),
      { mapId: 'lighthouse', opacity: 1 },
    ],
  ])('%s', (_name, raw, expected) => {
    const plan = planFirstMap(raw, maps);
    expect(plan).toMatchObject(expected);
    expect(plan!.layer.kind).toBe('svg');
    expect(plan!.bounds).toEqual(mapBoundsFor(plan!.mapId));
  });

  it.each([
    ['a tiled map', stored({ selectedMapId: 'icebreaker' })],
    ['a full aerial share', stored({ selectedMapId: 'customs', defaultMapAerialPercent: 100 })],
  ])('draws nothing before the app for %s', (_name, raw) => {
    expect(planFirstMap(raw, maps)).toBeNull();
  });
});

describe('the first map and its hand-off', () => {
  const plan = planFirstMap(stored({ selectedMapId: 'customs' }), maps)!;

  it('stands in the stage place with its panes, box and artwork, and goes to the first matching request once', async () => {
    const l = await drawn(plan);
    expect(l.requested).toEqual([plan.layer.url]);
    const element = standIns()[0] as HTMLElement;
    expect(element.parentElement).toBe(document.body);
    expect(element.getAttribute('aria-label')).toBe('Customs');
    for (const pane of ['eft-map-background', 'eft-map-asset', 'eft-map-aerial'])
      expect(element.querySelector(`.leaflet-pane.leaflet-${pane}-pane`)).not.toBeNull();

    const adopted = takeFirstMap(requestFor(plan, { source: structuredClone(plan.source) }))!;
    expect(adopted.element).toBe(element);
    expect(adopted.element.classList.contains('first-map')).toBe(false);
    expect(adopted.overlay).toMatchObject({ url: plan.layer.url, layerId: 'Ground_Level' });
    expect(adopted.map.hasLayer(adopted.overlay!.overlay)).toBe(true);
    expect(adopted.map.hasLayer(adopted.background)).toBe(true);
    expect(takeFirstMap(requestFor(plan))).toBeNull();
    adopted.map.remove();
  });

  const otherArtwork = (source: MapSource): MapSource => ({
    ...source,
    asset: {
      ...source.asset,
      layers: source.asset.layers.map((layer) => ({ ...layer, bundledAssetKey: null, sourceSha256: 'f'.repeat(64) })),
    },
  });
  it.each<[string, Partial<FirstMapRequest>]>([
    ['another map', { mapId: 'woods', source: manifest('woods').source }],
    ['another floor', { floorId: 'First_Floor' }],
    ['another artwork in the data in force', { source: otherArtwork(plan.source) }],
    [
      'another placement in the data in force',
      { source: { ...plan.source, rotationDegrees: plan.source.rotationDegrees + 90 } },
    ],
    ['the aerial style', { aerialPercent: 100 }],
  ])('is removed, not handed over, when the view shows %s', async (_name, change) => {
    await drawn(plan);
    expect(standIns()).toHaveLength(1);
    expect(takeFirstMap(requestFor(plan, change))).toBeNull();
    expect(standIns()).toHaveLength(0);
    expect(document.querySelector('.leaflet-container')).toBeNull();
  });

  it('hands over nothing when nothing was drawn, or Leaflet had not arrived; a late Leaflet draws nothing', async () => {
    expect(takeFirstMap(requestFor(plan))).toBeNull();
    const l = loaders();
    const settled = startFirstMap(plan, document.body, l.value);
    expect(takeFirstMap(requestFor(plan))).toBeNull();
    l.leaflet();
    l.artwork();
    await settled;
    expect(document.querySelector('.leaflet-container')).toBeNull();
  });

  it('hands over the map without artwork when the artwork is still on its way, and adds none later', async () => {
    const l = loaders();
    const settled = startFirstMap(plan, document.body, l.value);
    l.leaflet();
    await Promise.resolve();
    const adopted = takeFirstMap(requestFor(plan))!;
    expect(adopted.overlay).toBeNull();
    l.artwork();
    await settled;
    expect(adopted.element.querySelector('svg.leaflet-image-layer')).toBeNull();
    adopted.map.remove();
  });
});

describe('MapView with a map drawn at start', () => {
  const viewProps = (id: string): MapViewProps => {
    const m = manifest(id);
    return {
      mapId: m.id,
      mapName: m.displayName,
      mapBounds: mapBoundsFor(m.id),
      mapSource: m.source,
      style: 'illustration',
      floorId: m.floors[0].id,
      userColor: '#9eae88',
      language: 'en',
      showPinOwner: true,
      showPinTime: false,
      labels: defaultPreferences,
      text: mapViewText,
    };
  };

  it('adopts the drawn container and artwork of the same map, already loaded', async () => {
    const plan = planFirstMap(stored({ selectedMapId: 'customs' }), maps)!;
    await drawn(plan);
    const element = standIns()[0];
    const artwork = element.querySelector('svg.leaflet-image-layer');
    const { container } = render(<MapView {...viewProps('customs')} />);
    expect(container.querySelector('.map-view-leaflet')).toBe(element);
    expect(element.querySelector('svg.leaflet-image-layer')).toBe(artwork);
    expect(element.querySelectorAll('svg.leaflet-image-layer')).toHaveLength(1);
    expect(container.querySelector('.map-view')!.getAttribute('data-map-status')).toBe('loaded');
    expect(document.querySelectorAll('.leaflet-container')).toHaveLength(1);
  });

  it('makes its own map when a stored preference named another map', async () => {
    const plan = planFirstMap(stored({ selectedMapId: 'woods' }), maps)!;
    await drawn(plan);
    const drawnElement = standIns()[0];
    const { container } = render(<MapView {...viewProps('customs')} />);
    const own = container.querySelector('.map-view-leaflet')!;
    expect(own).not.toBe(drawnElement);
    expect(drawnElement.isConnected).toBe(false);
    expect(own.getAttribute('aria-label')).toBe('Customs');
  });
});
