import { afterEach, describe, expect, it, vi } from 'vitest';
import L from 'leaflet';
import type { MarkerSpec } from './markerElements';
import {
  MARKER_PENDING_CLASS,
  MarkerPass,
  retainMarkers,
  SLICED_PASS_MIN_NEW,
  type MarkerClickInfo,
} from './markerLayer';

function spec(
  key: string,
  at: [number, number],
  className = 'derived-map-marker spawn-scav',
  label = 'Scav',
): MarkerSpec {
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
  const map = L.map(container, { crs: L.CRS.Simple, zoomAnimation: false, markerZoomAnimation: false }).setView(
    [0, 0],
    0,
  );
  const group = L.layerGroup().addTo(map);
  const clicks: MarkerClickInfo[] = [];
  const rebuild = (specs: MarkerSpec[]) =>
    MarkerPass.begin({ L, group, specs, onMarkerClick: (info) => clicks.push(info) }).finish();
  const begin = (specs: MarkerSpec[]) =>
    MarkerPass.begin({ L, group, specs, onMarkerClick: (info) => clicks.push(info) }, true);
  return { map, group, clicks, rebuild, begin, pane: map.getPane('markerPane')! };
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
    const next = rebuild([
      spec('a', [10, 10]),
      spec('b', [25, 40]),
      spec('c', [30, 30], 'derived-map-marker spawn-scav is-selected'),
      spec('d', [0, 0]),
    ]);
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

  it('prepares only the elements it makes, each before it is on the page', () => {
    const { group } = setUp();
    const prepared: [string, boolean][] = [];
    const pass = (specs: MarkerSpec[]) =>
      MarkerPass.begin({
        L,
        group,
        specs,
        onMarkerClick: () => {},
        prepare: (element, made) => prepared.push([made.key, element.isConnected]),
      }).finish();
    pass([spec('a', [0, 0]), spec('b', [5, 5])]);
    pass([spec('a', [0, 0]), spec('b', [5, 5], 'derived-map-marker spawn-scav is-selected')]);
    expect(prepared).toEqual([
      ['a', false],
      ['b', false],
      ['b', false],
    ]);
  });

  it('makes new markers with the look their owner gives, hidden ones out of reach', () => {
    const { group } = setUp();
    const [shown, hidden] = MarkerPass.begin({
      L,
      group,
      specs: [spec('a', [0, 0]), spec('b', [5, 5])],
      onMarkerClick: () => {},
      preset: (made) =>
        made.key === 'b'
          ? { className: 'is-cluster-hidden', style: '--cluster-shift-x:-3px;', concealed: true }
          : { style: '' },
    }).finish();
    const reach = (el: HTMLElement) => [
      !!el.inert,
      el.getAttribute('aria-hidden'),
      el.tabIndex,
      el.getAttribute('role'),
    ];
    expect(reach(shown.element)).toEqual([false, null, 0, 'button']);
    expect(reach(hidden.element)).toEqual([true, 'true', -1, 'button']);
    expect(hidden.element.classList.contains('is-cluster-hidden')).toBe(true);
    expect(hidden.element.style.getPropertyValue('--cluster-shift-x')).toBe('-3px');
    // The look adds to the marker's own style.
    expect(hidden.element.style.width).toBe('32px');
    expect(hidden.element.style.getPropertyValue('--marker-tone')).toBe('#c9a45c');
  });

  it('clears what else the group holds, and a repeated key leaves nothing behind', () => {
    const { rebuild, group, pane } = setUp();
    L.polyline([
      [0, 0],
      [5, 5],
    ]).addTo(group);
    rebuild([spec('a', [0, 0]), spec('a', [1, 1])]);
    expect(group.getLayers().filter((layer) => layer instanceof L.Polyline)).toHaveLength(0);
    expect(pane.querySelectorAll('.leaflet-marker-icon')).toHaveLength(2);
    rebuild([spec('a', [0, 0])]);
    expect(pane.querySelectorAll('.leaflet-marker-icon')).toHaveLength(1);
    expect(group.getLayers()).toHaveLength(1);
  });
});

describe('a map shown again', () => {
  it('takes back the markers its group left with, each with the state its page shows, for the very same specs', () => {
    const { map, group, pane } = setUp();
    const specs = [spec('a', [10, 10]), spec('b', [20, 20]), spec('c', [30, 30])];
    const first = MarkerPass.begin({ L, group, specs, onMarkerClick: () => {} }).finish();
    first[1].element.classList.add('is-cluster-hidden');
    retainMarkers(group, (element, key) =>
      element === first[1].element && key === 'b' ? { hidden: true, shiftX: 3, shiftY: 0, count: 1 } : undefined,
    );
    group.remove();
    expect(pane.querySelectorAll('.leaflet-marker-icon')).toHaveLength(0);

    const again = L.layerGroup().addTo(map);
    const reused: [string, unknown][] = [];
    const prepared: string[] = [];
    // The same spec, or one made anew of the same looks, takes its marker back; one of other looks gets a new one.
    const next = [specs[0], spec('b', [20, 20]), spec('c', [30, 30], 'derived-map-marker spawn-scav is-selected')];
    const built = MarkerPass.begin({
      L,
      group: again,
      specs: next,
      onMarkerClick: () => {},
      prepare: (_element, made) => prepared.push(made.key),
      reused: (_element, made, state) => reused.push([made.key, state]),
    }).finish();
    expect(built.map((m) => m.element)).toEqual([first[0].element, first[1].element, expect.any(HTMLElement)]);
    expect(built[2].element).not.toBe(first[2].element);
    expect(built.every((m) => m.element.isConnected)).toBe(true);
    expect(built[1].element.classList.contains('is-cluster-hidden')).toBe(true);
    expect(reused).toEqual([
      ['a', undefined],
      ['b', { hidden: true, shiftX: 3, shiftY: 0, count: 1 }],
    ]);
    expect(prepared).toEqual(['c']);
    expect(pane.querySelectorAll('.leaflet-marker-icon')).toHaveLength(3);
  });

  it('has only the markers it makes measured, in their container before they are put there', () => {
    const { map, group } = setUp();
    const specs = [spec('a', [10, 10]), spec('b', [20, 20])];
    MarkerPass.begin({ L, group, specs, onMarkerClick: () => {} }).finish();
    retainMarkers(group, () => undefined);
    group.remove();
    const again = L.layerGroup().addTo(map);
    const measured: { keys: string[]; placed: boolean; host: HTMLElement }[] = [];
    const built = MarkerPass.begin({
      L,
      group: again,
      specs: [
        specs[0],
        spec('b', [20, 20], 'derived-map-marker spawn-scav is-selected', 'B'),
        spec('c', [30, 30], undefined, 'C'),
      ],
      onMarkerClick: () => {},
      measure: (made, host) =>
        measured.push({ keys: made.map((el) => el.title), placed: made.some((el) => el.isConnected), host }),
    }).finish();
    expect(measured).toEqual([{ keys: ['B', 'C'], placed: false, host: built[1].element.parentElement }]);
    expect(built.map((m) => m.element.isConnected)).toEqual([true, true, true]);
  });

  it('places a marker taken back where the map puts its point now, and a marker is taken back once', () => {
    const { map, group } = setUp();
    const specs = [spec('a', [10, 10])];
    const [first] = MarkerPass.begin({ L, group, specs, onMarkerClick: () => {} }).finish();
    const before = first.element.style.transform;
    retainMarkers(group, () => undefined);
    group.remove();
    map.setView([0, 0], 1);
    const shown = L.layerGroup().addTo(map);
    const [again] = MarkerPass.begin({ L, group: shown, specs, onMarkerClick: () => {} }).finish();
    expect(again.element).toBe(first.element);
    expect(again.element.style.transform).not.toBe(before);
    const point = map.latLngToLayerPoint([10, 10]).round();
    expect(again.element.style.transform.replace(/\s/g, '')).toBe(`translate(${point.x}px,${point.y}px)`);
    // Another group showing the same specs meanwhile makes its own.
    const other = L.layerGroup().addTo(map);
    const [own] = MarkerPass.begin({ L, group: other, specs, onMarkerClick: () => {} }).finish();
    expect(own.element).not.toBe(first.element);
  });
});

describe('marker pass in slices', () => {
  const spawns = (n: number, label = 'Scav') =>
    Array.from({ length: n }, (_, i) => spec(`s${i}`, [i, i], undefined, label));
  const pin = (): MarkerSpec => ({
    ...spec('pin:a', [5, 5], 'pin-map-marker marker-pin', 'pin'),
    target: { type: 'pin', id: 'a' },
    cluster: undefined,
  });
  const shown = (pane: HTMLElement) =>
    [...pane.querySelectorAll<HTMLElement>('.leaflet-marker-icon')].filter(
      (el) => !el.classList.contains(MARKER_PENDING_CLASS),
    );

  it('keeps new map points hidden until the pass finishes, draws pins at once, and swaps the old markers in one step', () => {
    const { rebuild, begin, pane } = setUp();
    const old = rebuild(spawns(3)).map((m) => m.element);
    const pass = begin([pin(), ...spawns(SLICED_PASS_MIN_NEW, 'Boss')]);
    expect(pass.sliced).toBe(true);
    let taken = 0;
    expect(pass.advance(() => ++taken === 10)).toBe(false);
    // The pin and nine new spawns are made; only the pin shows, beside the three old spawns it will replace.
    expect(shown(pane).map((el) => el.title)).toEqual(['Scav', 'Scav', 'Scav', 'pin']);
    expect(pane.querySelectorAll(`.${MARKER_PENDING_CLASS}`)).toHaveLength(9);
    let seenBeforeShown: string[] = [];
    const built = pass.finish((list) => {
      seenBeforeShown = shown(pane).map((el) => el.title);
      expect(list).toHaveLength(SLICED_PASS_MIN_NEW + 1);
    });
    // The relabel runs while the new points are still hidden and the old ones already gone.
    expect(seenBeforeShown).toEqual(['pin']);
    expect(old.some((el) => el.isConnected)).toBe(false);
    expect(shown(pane)).toHaveLength(SLICED_PASS_MIN_NEW + 1);
    expect(built.map((m) => m.element)).toEqual([...pane.querySelectorAll('.leaflet-marker-icon')]);
  });

  it('a pass begun over an unfinished one takes over what that one made and leaves no marker twice', () => {
    const { rebuild, begin, pane } = setUp();
    rebuild(spawns(2));
    const first = begin(spawns(SLICED_PASS_MIN_NEW, 'Boss'));
    let taken = 0;
    first.advance(() => ++taken === 5);
    const madeEarly = [...pane.querySelectorAll<HTMLElement>(`.${MARKER_PENDING_CLASS}`)];
    expect(madeEarly).toHaveLength(5);
    const second = begin(spawns(SLICED_PASS_MIN_NEW, 'Boss'));
    // The old spawns still show while the second pass runs.
    expect(shown(pane).map((el) => el.title)).toEqual(['Scav', 'Scav']);
    const built = second.finish();
    expect(built.slice(0, 5).map((m) => m.element)).toEqual(madeEarly);
    expect(pane.querySelectorAll('.leaflet-marker-icon')).toHaveLength(SLICED_PASS_MIN_NEW);
    expect(pane.querySelectorAll(`.${MARKER_PENDING_CLASS}`)).toHaveLength(0);
    // The first pass, abandoned, does nothing more.
    expect(first.advance()).toBe(false);
    expect(pane.querySelectorAll('.leaflet-marker-icon')).toHaveLength(SLICED_PASS_MIN_NEW);
  });

  it('a pass that makes few markers, or one not allowed to slice, hides nothing', () => {
    const { rebuild, group, pane } = setUp();
    // The same spec objects, as a memo hands back for an unchanged list, count as nothing new.
    const kept = spawns(SLICED_PASS_MIN_NEW);
    rebuild(kept);
    const few = MarkerPass.begin(
      {
        L,
        group,
        specs: [...kept, ...spawns(3, 'PMC').map((s, i) => ({ ...s, key: `p${i}` }))],
        onMarkerClick: () => {},
      },
      true,
    );
    expect(few.sliced).toBe(false);
    few.finish();
    expect(pane.querySelectorAll(`.${MARKER_PENDING_CLASS}`)).toHaveLength(0);
    expect(
      MarkerPass.begin({ L, group, specs: spawns(SLICED_PASS_MIN_NEW * 2, 'Boss'), onMarkerClick: () => {} }).sliced,
    ).toBe(false);
  });
});
