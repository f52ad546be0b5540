import { afterEach, describe, expect, it, vi } from 'vitest';
import L from 'leaflet';
import type { LeafletModule } from './leafletLoader';
import type { MarkerSpec } from './markerElements';
import { rebuildMarkers, type MarkerClickInfo } from './markerLayer';

function spec(key: string, at: [number, number], className = 'derived-map-marker spawn-scav', label = 'Scav'): MarkerSpec {
  const content = document.createElement('div');
  content.className = 'marker-body';
  content.textContent = label;
  return {
    key,
    kind: 'spawn-scav',
    latLng: at,
    className,
    content,
    title: label,
    color: '#c9a45c',
    scale: 1,
    iconSize: [32, 32],
    iconAnchor: [16, 16],
    zIndexOffset: 2000,
    target: { type: 'spawn', id: key },
    cluster: { kind: 'spawn', group: 'spawn:scav:G', key },
  };
}

function setUp() {
  const container = document.createElement('div');
  document.body.append(container);
  const map = L.map(container, { crs: L.CRS.Simple, zoomAnimation: false, markerZoomAnimation: false }).setView([0, 0], 0);
  const group = L.layerGroup().addTo(map);
  const clicks: MarkerClickInfo[] = [];
  const rebuild = (specs: MarkerSpec[]) => rebuildMarkers({ L: L as unknown as LeafletModule, group, specs, onMarkerClick: (info) => clicks.push(info) });
  return { map, group, clicks, rebuild, pane: map.getPane('markerPane')! };
}

afterEach(() => {
  document.body.replaceChildren();
  vi.restoreAllMocks();
});

describe('marker rebuild', () => {
  it('keeps the element of a marker whose looks did not change, moved where its place did', () => {
    const { rebuild, pane } = setUp();
    const first = rebuild([spec('a', [10, 10]), spec('b', [20, 20]), spec('c', [30, 30])]);
    const [a, b, c] = first.map((m) => m.element);
    a.classList.add('is-cluster-hidden');
    const next = rebuild([spec('a', [10, 10]), spec('b', [25, 40]), spec('c', [30, 30], 'derived-map-marker spawn-scav is-selected'), spec('d', [0, 0])]);
    const [a2, b2, c2, d2] = next.map((m) => m.element);
    expect(a2).toBe(a);
    // The relabel's own state stays on a kept element.
    expect(a2.classList.contains('is-cluster-hidden')).toBe(true);
    expect(b2).toBe(b);
    expect(next[1].marker.getLatLng()).toMatchObject({ lat: 25, lng: 40 });
    expect(c2).not.toBe(c);
    expect(c.isConnected).toBe(false);
    expect(c2.classList.contains('is-selected')).toBe(true);
    expect(d2.isConnected).toBe(true);
    expect(pane.querySelectorAll('.leaflet-marker-icon')).toHaveLength(4);
    // A marker left out goes.
    rebuild([spec('a', [10, 10])]);
    expect([...pane.querySelectorAll('.leaflet-marker-icon')]).toEqual([a]);
  });

  it('makes a new element when the content or title changed', () => {
    const { rebuild } = setUp();
    const [before] = rebuild([spec('a', [0, 0], undefined, 'Scav')]);
    const [after] = rebuild([spec('a', [0, 0], undefined, 'Boss')]);
    expect(after.element).not.toBe(before.element);
    expect(after.element.title).toBe('Boss');
  });

  it('answers a click on a kept element with the newest spec', () => {
    const { rebuild, clicks } = setUp();
    const [first] = rebuild([spec('a', [0, 0])]);
    const newer = { ...spec('a', [0, 0]), target: { type: 'spawn', id: 'a' } as const };
    const [kept] = rebuild([newer]);
    expect(kept.element).toBe(first.element);
    expect(kept.spec).toBe(newer);
    kept.marker.fire('click', { originalEvent: new MouseEvent('click', { ctrlKey: true }) });
    expect(clicks).toEqual([{ target: { type: 'spawn', id: 'a' }, ctrlKey: true }]);
  });

  it('clears what else the group holds, and a repeated key leaves nothing behind', () => {
    const { rebuild, group, pane } = setUp();
    L.polyline([[0, 0], [5, 5]]).addTo(group);
    rebuild([spec('a', [0, 0]), spec('a', [1, 1])]);
    expect(group.getLayers().filter((layer) => layer instanceof L.Polyline)).toHaveLength(0);
    expect(pane.querySelectorAll('.leaflet-marker-icon')).toHaveLength(2);
    rebuild([spec('a', [0, 0])]);
    expect(pane.querySelectorAll('.leaflet-marker-icon')).toHaveLength(1);
    expect(group.getLayers()).toHaveLength(1);
  });
});
