import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  forgetMarkerSizes,
  LabelClusterer,
  clusterLook,
  measureNewMarkers,
  plannedClusterStates,
  taskMarkerRect,
  type ClusterEntry,
  type ClusterState,
} from './labelClusters';

function markerElement(badgeClass: string): HTMLElement {
  const el = document.createElement('div');
  const badge = document.createElement('span');
  badge.className = badgeClass;
  badge.hidden = true;
  el.append(badge);
  document.body.append(el);
  return el;
}

function spawn(key: string, x: number, group = 'spawn:scav:G', kind: ClusterEntry['kind'] = 'spawn'): ClusterEntry {
  return { key, kind, group, element: markerElement('spawn-cluster-count'), anchor: { x, y: 100 }, title: 'Scav' };
}

function task(key: string, taskId: string, x: number, score = 0): ClusterEntry {
  return {
    key,
    kind: 'task',
    group: taskId,
    taskId,
    score,
    element: markerElement('task-cluster-count'),
    anchor: { x, y: 100 },
    title: 'Task',
  };
}

const moved = (entries: ClusterEntry[], dx: number) =>
  entries.map((e) => ({ ...e, anchor: { x: e.anchor.x * dx, y: e.anchor.y } }));

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  document.body.replaceChildren();
  forgetMarkerSizes();
});

describe('relabel of spawns and transits', () => {
  it('adds the count badge after the glyph of a marker made without one, only once it has a count', () => {
    const made = (key: string, x: number): ClusterEntry => {
      const el = document.createElement('div');
      el.innerHTML = '<span class="marker-icon"><span class="map-glyph"></span><span class="ring"></span></span>';
      document.body.append(el);
      return { ...spawn(key, x), element: el };
    };
    const entries = [made('a', 0), made('b', 20), made('alone', 300)];
    new LabelClusterer().relabel(entries, false);
    const [a, b, alone] = entries.map((e) => e.element);
    const shown = b.classList.contains('is-cluster-hidden') ? a : b;
    const icon = (el: HTMLElement) => Array.from(el.querySelector('.marker-icon')!.children, (c) => c.className);
    expect(icon(shown)).toEqual(['map-glyph', 'spawn-cluster-count', 'ring']);
    expect(shown.querySelector('.spawn-cluster-count')?.textContent).toBe('2');
    expect(icon(alone)).toEqual(['map-glyph', 'ring']);
    expect(alone.title).toBe('Scav');
  });

  it('shows the representative with a count and hides the others shifted towards it', () => {
    const entries = [spawn('a', 0), spawn('b', 20), spawn('c', 100), spawn('far', 500)];
    new LabelClusterer().relabel(entries, false);
    const [a, b, c, far] = entries.map((e) => e.element);
    // a and b overlap (32 px boxes 20 px apart); c and far are alone.
    const shown = b.classList.contains('is-cluster-hidden') ? a : b;
    const hidden = shown === a ? b : a;
    expect(shown.title).toBe('Scav · 2');
    expect(shown.querySelector('.spawn-cluster-count')?.textContent).toBe('2');
    expect(hidden.classList.contains('is-cluster-hidden')).toBe(true);
    expect(hidden.getAttribute('aria-hidden')).toBe('true');
    expect(hidden.tabIndex).toBe(-1);
    expect(Math.abs(parseFloat(hidden.style.getPropertyValue('--cluster-shift-x')))).toBe(20);
    for (const alone of [c, far]) {
      expect(alone.title).toBe('Scav');
      expect((alone.querySelector('.spawn-cluster-count') as HTMLElement).hidden).toBe(true);
      expect(alone.tabIndex).toBe(0);
    }
  });

  it('leaves fresh markers that stay shown untouched on the first relabel', async () => {
    const entries = [spawn('a', 0), spawn('b', 20), spawn('alone', 300), task('T:x', 'T', 600)];
    for (const e of entries) {
      // As Leaflet hands them over: in the keyboard order, titled.
      e.element.tabIndex = 0;
      e.element.title = e.title;
    }
    const records: MutationRecord[] = [];
    const observer = new MutationObserver((list) => records.push(...list));
    observer.observe(document.body, { subtree: true, attributes: true, childList: true, characterData: true });
    new LabelClusterer().relabel(entries, false);
    await Promise.resolve();
    observer.disconnect();
    const touched = new Set(
      records.map((r) =>
        r.target instanceof HTMLElement
          ? r.target.closest('body > div')
          : r.target.parentElement?.closest('body > div'),
      ),
    );
    expect(touched.has(entries[2].element)).toBe(false);
    expect(touched.has(entries[3].element)).toBe(false);
    expect(touched.has(entries[0].element) && touched.has(entries[1].element)).toBe(true);
  });

  // As the marker layer makes an element with a look.
  const madeWith = (element: HTMLElement, state: ClusterState) => {
    const look = clusterLook(state);
    if (look.className) element.classList.add(look.className);
    element.style.cssText += look.style;
    element.tabIndex = look.concealed ? -1 : 0;
    if (look.concealed) {
      element.inert = true;
      element.setAttribute('aria-hidden', 'true');
    }
  };

  it.each([
    ['the clusterer is not told', false],
    ['the clusterer is told', true],
  ])('makes markers in their planned states, which the relabel then only gives their counts (%s)', async (_, told) => {
    const places: [string, number, string][] = [
      ['a', 0, 'spawn:scav:G'],
      ['b', 20, 'spawn:scav:G'],
      ['c', 100, 'spawn:scav:G'],
      ['d', 10, 'spawn:pmc:G'],
      ['alone', 300, 'spawn:scav:G'],
    ];
    const size = { width: 32, height: 32 };
    const planned = plannedClusterStates(
      places.map(([key, x, group]) => ({ key, kind: 'spawn' as const, group, anchor: { x, y: 100 }, size })),
    );
    const entries = places.map(([key, x, group]) => {
      const element = document.createElement('div');
      element.title = 'Scav';
      madeWith(element, planned.get(key)!);
      document.body.append(element);
      return { ...spawn(key, x, group), element, size };
    });
    expect([...planned].filter(([, state]) => state.hidden).map(([key]) => key)).toEqual(['b']);
    const records: MutationRecord[] = [];
    const observer = new MutationObserver((list) => records.push(...list));
    observer.observe(document.body, { subtree: true, attributes: true, childList: true });
    const clusterer = new LabelClusterer();
    if (told) for (const entry of entries) clusterer.made(entry.element, { ...planned.get(entry.key)!, count: 1 });
    clusterer.relabel(entries, false);
    await Promise.resolve();
    observer.disconnect();
    for (const [key, state] of planned) expect(clusterer.stateOf(key)).toEqual(state);
    // The representative's badge and title alone.
    const rep = entries.find((e) => e.key === 'a')!.element;
    expect(records.every((r) => r.target === rep || r.target.parentNode === rep)).toBe(true);
    const b = entries.find((e) => e.key === 'b')!.element;
    expect([b.inert, b.getAttribute('aria-hidden'), b.tabIndex, b.style.getPropertyValue('--cluster-shift-x')]).toEqual(
      [true, 'true', -1, '-20px'],
    );
  });

  it('groups boxes seen before as it did then, into a map of their own, and new boxes afresh', () => {
    const size = { width: 32, height: 32 };
    const plan = (xs: number[]) =>
      plannedClusterStates(xs.map((x, i) => ({ key: `k${i}`, kind: 'spawn', group: 'g', anchor: { x, y: 0 }, size })));
    const first = plan([0, 20, 100]);
    first.set('k0', { hidden: true, shiftX: 9, shiftY: 9, count: 1 });
    const again = plan([0, 20, 100]);
    expect(again).not.toBe(first);
    expect([...again].map(([key, state]) => [key, state.hidden, state.count])).toEqual([
      ['k0', false, 2],
      ['k1', true, 1],
      ['k2', false, 1],
    ]);
    expect([...plan([0, 60, 100]).values()].map((state) => state.hidden)).toEqual([false, false, false]);
  });

  it('never merges different groups, even on one spot', () => {
    const entries = [spawn('a', 0), spawn('b', 0, 'spawn:boss:G'), spawn('c', 0, 'spawn:scav:B1')];
    new LabelClusterer().relabel(entries, false);
    expect(entries.filter((e) => e.element.classList.contains('is-cluster-hidden'))).toHaveLength(0);
  });

  it('titles the representative of five transits with the count', () => {
    const entries = [0, 4, 8, 12, 16].map((x, i) => ({ ...spawn(`t${i}`, x, 'transit:G', 'transit'), title: 'Gate' }));
    new LabelClusterer().relabel(entries, false);
    const rep = entries.find((e) => !e.element.classList.contains('is-cluster-hidden'))!;
    expect(rep.key).toBe('t2');
    expect(rep.element.title).toBe('Gate · 5');
  });

  it('animates a change only after a user zoom and ends the transition 180 ms later', () => {
    vi.useFakeTimers();
    const clusterer = new LabelClusterer();
    const entries = [spawn('a', 0), spawn('b', 20)];
    clusterer.relabel(entries, false);
    clusterer.relabel(moved(entries, 10), false);
    expect(entries.some((e) => e.element.classList.contains('cluster-transition-active'))).toBe(false);
    clusterer.relabel(entries, true);
    const active = entries.filter((e) => e.element.classList.contains('cluster-transition-active'));
    expect(active).toHaveLength(1);
    vi.advanceTimersByTime(179);
    expect(active[0].element.classList.contains('cluster-transition-active')).toBe(true);
    vi.advanceTimersByTime(1);
    expect(active[0].element.classList.contains('cluster-transition-active')).toBe(false);
  });
});

describe('relabel of task markers', () => {
  it('keeps tasks apart and lets the primary-selected marker represent its task', () => {
    const entries = [task('T1:a', 'T1', 0), task('T1:b', 'T1', 10), task('T1:c', 'T1', 20, 3), task('T2:a', 'T2', 10)];
    const clusterer = new LabelClusterer();
    clusterer.relabel(entries, false);
    expect(clusterer.stateOf('T1:c')).toMatchObject({ hidden: false, count: 3, representativeKey: 'T1:c' });
    expect(clusterer.stateOf('T1:a')).toMatchObject({ hidden: true, shiftX: 20, representativeKey: 'T1:c' });
    expect(clusterer.stateOf('T2:a')).toMatchObject({ hidden: false, count: 1 });
    expect(entries[2].element.title).toBe('Task · 3');
  });

  it('makes no DOM mutation when an identical relabel follows', async () => {
    const entries = [
      task('T1:a', 'T1', 0),
      task('T1:b', 'T1', 10),
      spawn('s1', 0),
      spawn('s2', 10),
      task('T2:a', 'T2', 300),
    ];
    const clusterer = new LabelClusterer();
    clusterer.relabel(entries, false);
    const records: MutationRecord[] = [];
    const observer = new MutationObserver((list) => records.push(...list));
    observer.observe(document.body, { subtree: true, attributes: true, childList: true, characterData: true });
    clusterer.relabel(entries, true);
    await Promise.resolve();
    observer.disconnect();
    expect(records).toEqual([]);
  });

  it('slides a revealed marker out from its previous representative after a user zoom', () => {
    vi.useFakeTimers();
    const clusterer = new LabelClusterer();
    // Rendered sizes, so they are remembered and the slide can be shown to read no layout.
    const width = vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockReturnValue(36);
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(36);
    const together = [task('T:a', 'T', 0), task('T:b', 'T', 10)];
    clusterer.relabel(together, false);
    width.mockClear();
    const hiddenKey = clusterer.stateOf('T:a')!.hidden ? 'T:a' : 'T:b';
    const hidden = together.find((e) => e.key === hiddenKey)!;
    const hiddenEl = hidden.element;
    const animate = vi.fn();
    for (const e of together) e.element.animate = animate;
    // The representative stays where it was; the hidden marker ends 300 px away from it.
    const apart = together.map((e) => ({ ...e, anchor: e.key === hiddenKey ? { x: 300, y: 100 } : e.anchor }));
    const repX = together.find((e) => e.key !== hiddenKey)!.anchor.x;
    clusterer.relabel(apart, true);
    expect(hiddenEl.classList.contains('is-cluster-hidden')).toBe(false);
    expect(hiddenEl.classList.contains('cluster-transition-active')).toBe(true);
    expect(hiddenEl.style.getPropertyValue('--cluster-shift-x')).toBe('0px');
    // One animation, from the old representative's side (clamped to 56 px) to the marker's own style.
    expect(animate).toHaveBeenCalledTimes(1);
    const [keyframes, timing] = animate.mock.calls[0];
    expect(keyframes).toEqual([{ opacity: 0, translate: `${Math.max(-56, repX - 300)}px 0px`, scale: 0.9 }, {}]);
    expect(timing).toMatchObject({ duration: 210 });
    expect(width).not.toHaveBeenCalled();
    vi.advanceTimersByTime(230);
    expect(hiddenEl.classList.contains('cluster-transition-active')).toBe(false);
  });

  it('animates only markers near the view', () => {
    const clusterer = new LabelClusterer();
    const near = [spawn('a', 0), spawn('b', 200)];
    const far = [spawn('c', 2000), spawn('d', 2200)];
    const entries = [...near, ...far];
    clusterer.relabel(entries, false, { width: 400, height: 300 });
    const animated: HTMLElement[] = [];
    for (const e of entries) e.element.animate = (() => void animated.push(e.element)) as never;
    // Both pairs come together; only the pair inside the 400 x 300 view plays its fade.
    const together = entries.map((e) => ({
      ...e,
      anchor: { x: e.key === 'b' ? 10 : e.key === 'd' ? 2010 : e.anchor.x, y: 100 },
    }));
    clusterer.relabel(together, true, { width: 400, height: 300 });
    const hidden = entries.filter((e) => e.element.classList.contains('is-cluster-hidden'));
    expect(hidden).toHaveLength(2);
    expect(animated).toEqual(hidden.filter((e) => near.includes(e)).map((e) => e.element));
    expect(entries.filter((e) => e.element.classList.contains('cluster-transition-active')).map((e) => e.key)).toEqual(
      animated.map((el) => entries.find((e) => e.element === el)!.key),
    );
  });

  it('fades a grouped marker from its visible look, faint on another floor', () => {
    const clusterer = new LabelClusterer();
    const entries = [spawn('a', 0), spawn('b', 200)];
    for (const e of entries) e.element.classList.add('is-other-floor');
    clusterer.relabel(entries, false);
    const calls: { el: HTMLElement; keyframes: Keyframe[] }[] = [];
    for (const e of entries)
      e.element.animate = ((keyframes: Keyframe[]) => void calls.push({ el: e.element, keyframes })) as never;
    clusterer.relabel(
      entries.map((e) => ({ ...e, anchor: { x: e.key === 'b' ? 10 : 0, y: 100 } })),
      true,
    );
    const concealed = entries.find((e) => e.element.classList.contains('is-cluster-hidden'))!.element;
    expect(calls).toEqual([{ el: concealed, keyframes: [{ opacity: 0.27, translate: '0px 0px', scale: 1 }, {}] }]);
  });

  it('cancels pending transitions on reset', () => {
    vi.useFakeTimers();
    const clusterer = new LabelClusterer();
    const entries = [task('T:a', 'T', 0), task('T:b', 'T', 300)];
    clusterer.relabel(entries, false);
    clusterer.relabel(
      entries.map((e) => ({ ...e, anchor: { x: 0, y: 100 } })),
      true,
    );
    expect(entries.some((e) => e.element.classList.contains('cluster-transition-active'))).toBe(true);
    clusterer.reset();
    expect(entries.some((e) => e.element.classList.contains('cluster-transition-active'))).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('relabel after a marker rebuild', () => {
  const look = (el: HTMLElement) => ({
    hidden: el.classList.contains('is-cluster-hidden'),
    inert: el.inert,
    ariaHidden: el.getAttribute('aria-hidden'),
    tabIndex: el.tabIndex,
    shift: `${el.style.getPropertyValue('--cluster-shift-x') || '0px'} ${el.style.getPropertyValue('--cluster-shift-y') || '0px'}`,
    title: el.title,
    badge: el.querySelector<HTMLElement>('[class$="cluster-count"]')?.textContent,
  });
  const rebuild = (entries: ClusterEntry[]) =>
    entries.map((e) => ({
      ...e,
      element: markerElement(e.kind === 'task' ? 'task-cluster-count' : 'spawn-cluster-count'),
    }));
  const together = () => [
    spawn('a', 0),
    spawn('b', 20),
    spawn('c', 40),
    task('T:a', 'T', 300),
    task('T:b', 'T', 310, 3),
  ];

  it('gives rebuilt markers their last state before measuring them', () => {
    const clusterer = new LabelClusterer();
    const first = together();
    clusterer.relabel(first, false);
    clusterer.cancelTransitions();
    const rebuilt = rebuild(first);
    const atMeasure = new Map<string, boolean>();
    for (const e of rebuilt) {
      Object.defineProperty(e.element, 'offsetWidth', {
        get: () => {
          atMeasure.set(e.key, e.element.classList.contains('is-cluster-hidden'));
          return 0;
        },
      });
    }
    clusterer.relabel(rebuilt, false);
    expect(Object.fromEntries(atMeasure)).toEqual(
      Object.fromEntries(first.map((e) => [e.key, e.element.classList.contains('is-cluster-hidden')])),
    );
    expect(rebuilt.map((e) => look(e.element))).toEqual(first.map((e) => look(e.element)));
  });

  it.each([
    ['the same places', (e: ClusterEntry) => e],
    ['markers moved apart', (e: ClusterEntry, i: number) => ({ ...e, anchor: { x: i * 200, y: 100 } })],
    ['markers moved together', (e: ClusterEntry) => ({ ...e, anchor: { x: e.kind === 'task' ? 300 : 0, y: 100 } })],
  ])('ends with what a clusterer without history draws (%s)', (_, move) => {
    const clusterer = new LabelClusterer();
    clusterer.relabel(together(), false);
    clusterer.cancelTransitions();
    const rebuilt = rebuild(together()).map(move);
    clusterer.relabel(rebuilt, false);
    const fresh = rebuild(rebuilt);
    new LabelClusterer().relabel(fresh, false);
    expect(rebuilt.map((e) => look(e.element))).toEqual(fresh.map((e) => look(e.element)));
  });

  it('carries nothing over a reset', () => {
    const clusterer = new LabelClusterer();
    clusterer.relabel(together(), false);
    clusterer.reset();
    const apart = rebuild(together()).map((e, i) => ({ ...e, anchor: { x: i * 200, y: 100 } }));
    for (const e of apart) {
      e.element.tabIndex = 0;
      e.element.title = e.title;
    }
    const records: MutationRecord[] = [];
    const observer = new MutationObserver((list) => records.push(...list));
    observer.observe(document.body, { subtree: true, attributes: true, childList: true, characterData: true });
    clusterer.relabel(apart, false);
    observer.takeRecords().forEach((r) => records.push(r));
    observer.disconnect();
    expect(records.filter((r) => apart.some((e) => e.element === r.target))).toEqual([]);
  });
});

describe('marker sizes', () => {
  interface Looks {
    text?: string;
    scale?: string;
    font?: string;
    className?: string;
    /** What layout answers; 0 stands for a marker that is not rendered. */
    iconWidth?: number;
  }
  const reads = { count: 0 };
  // A task marker as MapView builds it, its label 100 px wide: two of them 60 px apart overlap by their labels only.
  function labelled(key: string, x: number, looks: Looks = {}): ClusterEntry {
    const entry = task(key, 'T', x);
    const el = entry.element;
    el.className = looks.className ?? 'task-map-marker';
    el.style.width = '36px';
    el.style.height = '36px';
    el.style.setProperty('--marker-scale', looks.scale ?? '1');
    const label = document.createElement('div');
    label.className = 'marker-label task-map-label';
    label.style.fontSize = looks.font ?? '11px';
    label.textContent = looks.text ?? 'Shortage';
    el.append(label);
    const layout = (node: HTMLElement, values: Record<string, number>) => {
      for (const [name, value] of Object.entries(values)) {
        Object.defineProperty(node, name, {
          get: () => {
            reads.count += 1;
            return value;
          },
        });
      }
    };
    const iconWidth = looks.iconWidth ?? 36;
    layout(el, { offsetWidth: iconWidth, offsetHeight: iconWidth });
    layout(label, {
      offsetWidth: iconWidth ? 100 : 0,
      offsetHeight: iconWidth ? 14 : 0,
      offsetTop: iconWidth ? 34 : 0,
    });
    return entry;
  }
  const hiddenKeys = (entries: ClusterEntry[]) =>
    entries.filter((e) => e.element.classList.contains('is-cluster-hidden')).map((e) => e.key);

  it('measures a rebuilt marker from what an earlier one of the same looks measured, without reading layout', () => {
    const clusterer = new LabelClusterer();
    clusterer.relabel([labelled('T:a', 0), labelled('T:b', 60)], false);
    expect(reads.count).toBeGreaterThan(0);
    reads.count = 0;
    clusterer.cancelTransitions();
    const rebuilt = [labelled('T:a', 0), labelled('T:b', 60)];
    clusterer.relabel(rebuilt, false);
    expect(reads.count).toBe(0);
    expect(hiddenKeys(rebuilt)).toEqual(['T:b']);
    // A clusterer without history measures from the same memory and draws the same.
    const fresh = [labelled('T:a', 0), labelled('T:b', 60)];
    new LabelClusterer().relabel(fresh, false);
    expect(reads.count).toBe(0);
    expect(hiddenKeys(fresh)).toEqual(['T:b']);
  });

  it.each<[string, Looks, number]>([
    ['another label text', { text: 'Debut' }, 1],
    ['another marker scale', { scale: '1.2' }, 1],
    ['another label font size', { font: '12px' }, 1],
    ['another marker class', { className: 'task-map-marker is-selected' }, 1],
    [
      'only its cluster classes changed',
      { className: 'task-map-marker is-cluster-hidden cluster-transition-active' },
      0,
    ],
  ])('measures a marker again for %s', (_, looks, measured) => {
    new LabelClusterer().relabel([labelled('T:a', 0)], false);
    reads.count = 0;
    new LabelClusterer().relabel([labelled('T:a', 0, looks)], false);
    // Icon and label: five reads for each marker measured.
    expect(reads.count).toBe(measured * 5);
  });

  it('measures new task markers on one copy per look in their host, so the relabel reads no layout of them', () => {
    const host = document.createElement('div');
    document.body.append(host);
    const readFrom: HTMLElement[] = [];
    const answer = (value: (el: HTMLElement) => number) =>
      function (this: HTMLElement) {
        readFrom.push(this);
        // Only what is on the page is rendered.
        return this.isConnected ? value(this) : 0;
      };
    const isLabel = (el: HTMLElement) => el.classList.contains('task-map-label');
    vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockImplementation(answer((el) => (isLabel(el) ? 100 : 36)));
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(answer((el) => (isLabel(el) ? 14 : 36)));
    vi.spyOn(HTMLElement.prototype, 'offsetTop', 'get').mockImplementation(answer(() => 34));
    // Not yet on the page, as the marker layer hands them over; two share their looks, one is hidden.
    const made = [task('T:a', 'T', 0), task('T:b', 'T', 60), task('U:a', 'U', 300)].map((entry, i) => {
      const el = entry.element;
      el.remove();
      el.className = i === 1 ? 'task-map-marker is-cluster-hidden' : 'task-map-marker';
      el.style.width = el.style.height = '36px';
      el.innerHTML = `<div class="marker-label task-map-label">${i === 2 ? 'Debut' : 'Shortage'}</div>`;
      return entry;
    });
    const spawnEl = markerElement('spawn-cluster-count');
    spawnEl.remove();
    measureNewMarkers([...made.map((e) => e.element), spawnEl], host);
    expect(host.childElementCount).toBe(0);
    // A copy of each look, the task markers' only.
    expect(new Set(readFrom.map((el) => el.closest('.task-map-marker')))).toHaveProperty('size', 2);
    expect(readFrom.some((el) => made.some((e) => e.element.contains(el)))).toBe(false);
    readFrom.length = 0;
    for (const e of made) host.append(e.element);
    const clusterer = new LabelClusterer();
    clusterer.relabel(made, false);
    expect(readFrom).toEqual([]);
    // Their labels overlap 60 px apart: the sizes are the rendered ones.
    expect(made.filter((e) => e.element.classList.contains('is-cluster-hidden')).map((e) => e.key)).toEqual(['T:b']);
  });

  it('boxes a spawn or transit by the icon box it is given, read from no layout even while it is not drawn', () => {
    const width = vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockReturnValue(0);
    const height = vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(0);
    // 48 px boxes 46 px apart overlap; the 32 px a marker that measures 0 is taken for would not.
    const sized = (key: string, x: number, kind: ClusterEntry['kind']) => ({
      ...spawn(key, x, kind, kind),
      size: { width: 48, height: 48 },
    });
    const entries = [
      sized('s:a', 0, 'spawn'),
      sized('s:b', 46, 'spawn'),
      sized('t:a', 0, 'transit'),
      sized('t:b', 46, 'transit'),
    ];
    new LabelClusterer().relabel(entries, false);
    expect(hiddenKeys(entries)).toEqual(['s:b', 't:b']);
    expect(width).not.toHaveBeenCalled();
    expect(height).not.toHaveBeenCalled();
  });

  it('does not remember a marker that is not rendered', () => {
    new LabelClusterer().relabel([labelled('T:a', 0, { iconWidth: 0 })], false);
    reads.count = 0;
    const shown = [labelled('T:a', 0), labelled('T:b', 60)];
    new LabelClusterer().relabel(shown, false);
    // Read for the first marker, remembered for the second.
    expect(reads.count).toBe(5);
    expect(hiddenKeys(shown)).toEqual(['T:b']);
  });
});

describe('taskMarkerRect', () => {
  it('unites the icon with a wider label below it', () => {
    expect(
      taskMarkerRect({ width: 36, height: 36 }, { width: 100, height: 14, offsetTop: 34 }, { x: 50, y: 50 }),
    ).toEqual({
      left: 0,
      top: 32,
      right: 100,
      bottom: 80,
    });
    expect(taskMarkerRect({ width: 0, height: 0 }, null, { x: 50, y: 50 })).toEqual({
      left: 32,
      top: 32,
      right: 68,
      bottom: 68,
    });
  });
});
