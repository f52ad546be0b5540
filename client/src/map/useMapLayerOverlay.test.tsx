import { createHash } from 'node:crypto';
import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MapSource } from '../data/types';
import type { LeafletModule } from './leafletLoader';
import { noPackagedArtwork } from './packagedArtwork';
import { OVERLAY_TIMEOUT_MS, useMapLayerOverlay, type OverlayOptions } from './useMapLayerOverlay';

type Handler = () => void;

class FakeLayer {
  handlers = new Map<string, Handler[]>();
  opacity: number;
  added = false;
  removed = false;
  calls: string[] = [];
  constructor(
    readonly kind: string,
    readonly source: unknown,
    readonly options: Record<string, unknown>,
  ) {
    this.opacity = options.opacity as number;
  }
  on(type: string, fn: Handler) {
    this.handlers.set(type, [...(this.handlers.get(type) ?? []), fn]);
    return this;
  }
  off() {
    this.calls.push('off');
    this.handlers.clear();
    return this;
  }
  fire(type: string) {
    for (const fn of this.handlers.get(type) ?? []) fn();
  }
  addTo() {
    this.added = true;
    return this;
  }
  remove() {
    this.calls.push('remove');
    this.removed = true;
    return this;
  }
  setOpacity(o: number) {
    this.opacity = o;
    return this;
  }
}

function fakeLeaflet() {
  const layers: FakeLayer[] = [];
  const make = (kind: string) => (source: unknown, _box: unknown, options?: Record<string, unknown>) => {
    const layer = new FakeLayer(kind, source, options ?? (_box as Record<string, unknown>));
    layers.push(layer);
    return layer;
  };
  const L = {
    svgOverlay: make('svg'),
    tileLayer: (url: string, options: Record<string, unknown>) => make('tiles')(url, options),
  } as unknown as LeafletModule;
  return { L, layers };
}

const ART = '<svg xmlns="http://www.w3.org/2000/svg"><g id="first"/><g id="second"/></svg>';
const digest = createHash('sha256').update(ART).digest('hex');

function source(kind: 'svg' | 'tiles'): MapSource {
  return {
    rotationDegrees: 270,
    worldBounds: [
      [-80, -477],
      [-287, -193],
    ],
    displayTransform: [0.575, 281.2, 0.575, 193.7],
    asset: {
      kind,
      defaultLayerId: 'first',
      url: null,
      tileFallback: null,
      tileSize: 175,
      minZoom: 2,
      maxZoom: 6,
      layers: ['first', 'second'].map((id) => ({
        id,
        label: id,
        url:
          kind === 'svg'
            ? `https://maps.example/maps/svg/Lab-${id}.svg`
            : `https://maps.example/maps/labs/${id}/{z}/{x}/{y}.png`,
        bundledAssetKey: null,
        sourceSha256: kind === 'svg' ? digest : null,
        aerialUrl: `https://maps.example/maps/labs/${id}/{z}/{x}/{y}.png`,
      })),
    },
  };
}

const BOUNDS = { minX: 0, minY: 0, maxX: 100, maxY: 100 };
const fakeMap = {} as OverlayOptions['map'];

/** Renders the hook with `overrides`; `seen` hears the status of every render. */
function mount(overrides: Partial<OverlayOptions>, seen?: string[]) {
  const { L, layers } = fakeLeaflet();
  const initial: OverlayOptions = {
    map: fakeMap,
    L,
    source: source('tiles'),
    bounds: BOUNDS,
    floorId: 'first',
    style: 'aerial',
    opacity: 1,
    retry: 0,
    packagedUrl: noPackagedArtwork,
    ...overrides,
  };
  const hook = renderHook(
    (props: OverlayOptions) => {
      const status = useMapLayerOverlay(props);
      seen?.push(status);
      return status;
    },
    { initialProps: initial },
  );
  return { ...hook, layers, initial };
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('tile overlays', () => {
  it('mounts tiles in the aerial pane with the native zoom range and reports the first tile', () => {
    const { result, layers } = mount({});
    expect(result.current).toBe('loading');
    expect(layers).toHaveLength(1);
    expect(layers[0].source).toBe('https://maps.example/maps/labs/first/{z}/{x}/{y}.png');
    expect(layers[0].options).toMatchObject({
      pane: 'eft-map-aerial',
      tileSize: 175,
      minZoom: -2,
      maxZoom: 8,
      minNativeZoom: 2,
      maxNativeZoom: 6,
      bounds: [
        [0, 0],
        [100, 100],
      ],
      noWrap: true,
      opacity: 1,
    });
    act(() => layers[0].fire('tileload'));
    expect(result.current).toBe('loaded');
    act(() => layers[0].fire('load'));
    expect(result.current).toBe('loaded');
  });

  it('fails when every visible tile settled without one arriving', () => {
    const { result, layers } = mount({});
    act(() => layers[0].fire('load'));
    expect(result.current).toBe('failed');
  });

  it('shows failed after 12 s and turns loaded on a late tile', () => {
    vi.useFakeTimers();
    const { result, layers } = mount({});
    act(() => {
      vi.advanceTimersByTime(OVERLAY_TIMEOUT_MS - 1);
    });
    expect(result.current).toBe('loading');
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(result.current).toBe('failed');
    act(() => layers[0].fire('tileload'));
    expect(result.current).toBe('loaded');
  });

  it('applies an opacity change without remounting, and unmounts at opacity 0', () => {
    const { result, layers, rerender, initial } = mount({});
    rerender({ ...initial, opacity: 0.4 });
    expect(layers).toHaveLength(1);
    expect(layers[0].opacity).toBe(0.4);
    rerender({ ...initial, opacity: 0 });
    expect(layers[0].removed).toBe(true);
    expect(result.current).toBe('inactive');
  });

  it('remounts on retry and leaves no timer after clean-up', () => {
    vi.useFakeTimers();
    const { layers, rerender, initial, unmount } = mount({});
    rerender({ ...initial, retry: 1 });
    expect(layers).toHaveLength(2);
    expect(layers[0].removed).toBe(true);
    unmount();
    expect(layers[1].removed).toBe(true);
    // Leaflet unhooks a layer's map events in its own "remove" listener, so off() must come last.
    expect(layers[1].calls).toEqual(['remove', 'off']);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('never reads as loaded for a layer whose first tile has not come, not even in the render that changes it', () => {
    const seen: string[] = [];
    const { layers, rerender, initial } = mount({ map: null }, seen);
    // The map arrives, its first tile comes, then another floor is shown.
    rerender({ ...initial, map: fakeMap });
    act(() => layers[0].fire('tileload'));
    expect(seen.at(-1)).toBe('loaded');
    seen.length = 0;
    rerender({ ...initial, map: fakeMap, floorId: 'second' });
    expect(seen[0]).toBe('loading');
    expect(seen.at(-1)).toBe('loading');
    act(() => layers[1].fire('tileload'));
    expect(seen.at(-1)).toBe('loaded');
    // Hidden at opacity 0, it is inactive from that render on.
    seen.length = 0;
    rerender({ ...initial, map: fakeMap, floorId: 'second', opacity: 0 });
    expect(seen).not.toContain('loaded');
  });

  it('reports unavailable without artwork and inactive without a map', () => {
    expect(mount({ source: null }).result.current).toBe('unavailable');
    expect(mount({ map: null }).result.current).toBe('inactive');
  });
});

describe('vector overlays', () => {
  it('places verified artwork in the illustration pane at the current opacity', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(ART)),
    );
    const { result, layers } = mount({ source: source('svg'), style: 'illustration', opacity: 0.6, floorId: 'second' });
    await vi.waitFor(() => expect(result.current).toBe('loaded'));
    expect(layers[0].kind).toBe('svg');
    expect(layers[0].options).toMatchObject({ pane: 'eft-map-asset', interactive: false, opacity: 0.6 });
    const svg = layers[0].source as SVGSVGElement;
    expect((svg.querySelector('[id="first"]') as SVGElement).style.opacity).toBe('0.22');
  });

  it('reports failed for artwork that does not verify', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('<svg xmlns="http://www.w3.org/2000/svg"/>')),
    );
    const s = source('svg');
    const tampered = {
      ...s,
      asset: { ...s.asset, layers: s.asset.layers.map((l) => ({ ...l, url: `${l.url}?tampered` })) },
    };
    const { result, layers } = mount({ source: tampered, style: 'illustration' });
    await vi.waitFor(() => expect(result.current).toBe('failed'));
    expect(layers).toHaveLength(0);
  });
});
