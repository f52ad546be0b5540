import { describe, expect, it } from 'vitest';
import { defaultMarkerAppearance, normalizeMarkerAppearance } from '../preferences/markerAppearance';
import type { ExtractPoint, SpawnPoint, TransitPoint } from '../data/types';
import type { ManualPin, SelfPositionView, TaskMarker } from './mapTypes';
import { defaultPreferences } from '../preferences/preferences';
import {
  buildMarkerSpecs,
  MarkerSpecMemo,
  prepareMarkerSpecs,
  refreshAges,
  type MarkerBuildContext,
} from './markerElements';
import { glyphImageUrl } from './glyphs';
import { markerColorFor, markerIconSize, pinColor } from './markerStyle';
import { truncateLabel } from './markerText';

const NOW = Date.parse('2026-01-01T12:00:00Z');

const ctx = (over: Partial<MarkerBuildContext> = {}): MarkerBuildContext => ({
  mapId: 'customs',
  floorId: 'G',
  appearance: defaultMarkerAppearance,
  language: 'en',
  now: NOW,
  selectionId: null,
  ripplePinIds: new Set(),
  rangeTargetPinIds: new Set(),
  userColor: '#9eae88',
  showPinOwner: true,
  showPinTime: false,
  labels: { ...defaultPreferences, pinLabelMaxLength: 8, taskLabelMaxLength: 20, extractLabelMaxLength: 20 },
  ...over,
});

const pin = (over: Partial<ManualPin> = {}): ManualPin => ({
  pinId: 'local-pin-1',
  mapId: 'customs',
  type: 'pin',
  coordinate: { x: 10, y: 20, z: 0 },
  memo: '',
  createdAt: '2026-01-01T11:59:00Z',
  ...over,
});

const task = (over: Partial<TaskMarker> = {}): TaskMarker => ({
  markerId: 'T:loc',
  taskId: 'T',
  coordinate: { x: 50, y: 50, z: 0 },
  label: 'Delivery',
  objectiveLabel: 'Find',
  contributorNames: ['Me'],
  attention: false,
  primarySelected: false,
  ...over,
});

const position = (over: Partial<SelfPositionView> = {}): SelfPositionView => ({
  memberId: 'local',
  mapId: 'customs',
  coordinate: { x: 30, y: 30 },
  direction: { x: 0, z: 0, yawDegrees: 90 },
  updatedAt: '2026-01-01T11:59:59Z',
  displayName: 'Operator',
  color: '#12ab34',
  ...over,
});

const only = (inputs: Partial<Parameters<typeof buildMarkerSpecs>[0]>, c = ctx()) =>
  buildMarkerSpecs(
    { pins: [], selfPositions: [], spawnPoints: [], transitPoints: [], extractPoints: [], taskMarkers: [], ...inputs },
    c,
  );

describe('label text', () => {
  it.each([
    ['n = 1', 'Operator', 1, '…'],
    ['nine code points at n = 8', 'Operators', 8, 'Operato…'],
    ['a fractional limit', 'Operators', 8.9, 'Operato…'],
    ['a non-numeric limit', 'Operators', Number.NaN, 'Operators'],
    ['a text within the limit', 'Op', 8, 'Op'],
    ['characters outside the basic plane', '😀😀😀😀😀😀😀😀😀', 8, '😀😀😀😀😀😀😀…'],
  ])('truncates with %s', (_name, text, n, expected) => {
    expect(truncateLabel(text, n)).toBe(expected);
  });
});

describe('marker style', () => {
  it('takes owner colours for pins and positions and entry colours otherwise, refusing non-hex values', () => {
    const appearance = normalizeMarkerAppearance({
      task: { color: '#ABCDEF', sizePercent: 150 },
      move: { color: 'red' },
    });
    expect(markerColorFor(appearance, 'task')).toBe('#abcdef');
    expect(markerColorFor(appearance, 'move')).toBe('#7eadd5');
    expect(markerColorFor(appearance, 'pin', '#123456')).toBe('#123456');
    expect(markerColorFor(appearance, 'pin', 'red;background:url(x)')).toBe('#9eae88');
    expect(pinColor({ type: 'caution', ownerColor: '#123456' }, appearance)).toBe('#b09a5c');
    expect(markerIconSize('task', appearance)).toEqual({ size: [54, 54], anchor: [27, 27] });
    expect(markerIconSize('self-position', appearance).size).toEqual([40, 48]);
  });
});

describe('pins', () => {
  it('has no label without owner name and age', () => {
    const [spec] = only({ pins: [pin()] });
    expect(spec.content.querySelector('.marker-label')).toBeNull();
    expect(spec.zIndexOffset).toBe(8000);
  });

  it('labels with the cut owner name and the age, and marks selection, ripple and range target', () => {
    const c = ctx({
      showPinTime: true,
      selectionId: 'local-pin-1',
      ripplePinIds: new Set(['local-pin-1']),
      rangeTargetPinIds: new Set(['local-pin-1']),
    });
    const [spec] = only({ pins: [pin({ ownerDisplayName: '<b>LongOwnerName</b>', ownerColor: '#00ff00' })] }, c);
    const label = spec.content.querySelector<HTMLElement>('.marker-label')!;
    expect(label.style.fontSize).toBe('8px');
    expect(label.querySelector('.marker-owner')?.textContent).toBe('<b>Long…');
    expect(label.querySelector('b')).toBeNull();
    expect(label.querySelector('.marker-age')?.textContent).toBe('1 minute ago');
    expect(spec.className.split(' ')).toEqual([
      'pin-map-marker',
      'marker-pin',
      'is-selected',
      'is-ripple',
      'range-target',
    ]);
    expect(spec.color).toBe('#00ff00');
  });

  it('skips objects with non-finite coordinates instead of failing', () => {
    const bad = { x: Number.NaN, y: 1, z: 0 };
    const specs = only({
      pins: [pin({ coordinate: bad }), pin({ pinId: 'ok' })],
      taskMarkers: [task({ coordinate: { x: Infinity, y: 0, z: 0 } })],
      selfPositions: [
        position({ coordinate: { x: 1, y: Number.NaN } }),
        position({ memberId: 'huge', coordinate: { x: 1e308, y: -1e308 } }),
        position({ memberId: 'edge', coordinate: { x: 100.5, y: 50 } }),
      ],
      spawnPoints: [{ coordinate: null } as unknown as SpawnPoint],
    });
    expect(specs.map((s) => s.key)).toEqual(['pin:ok']);
  });
});

describe('positions', () => {
  it('draws the facing, the share status and a ripple that resumes where it was', () => {
    const [spec] = only(
      { selfPositions: [position({ shareStatus: 'pending', arrivalAt: NOW - 1000 })] },
      ctx({ language: 'ja' }),
    );
    expect((spec.content.querySelector('.self-position-fan') as HTMLElement).style.transform).toBe('rotate(90deg)');
    expect(spec.content.querySelector('.self-position-fan svg')?.namespaceURI).toBe('http://www.w3.org/2000/svg');
    expect(spec.content.querySelector('.marker-share-status')?.textContent).toBe('共有待ち');
    expect(
      (spec.content.querySelector('.arrival-ripple') as HTMLElement).style.getPropertyValue('--arrival-delay'),
    ).toBe('-1000ms');
    expect(spec.content.style.color).toBe('rgb(18, 171, 52)');
  });

  it('makes no ripple after 2,480 ms and skips positions of other maps', () => {
    const specs = only({
      selfPositions: [position({ arrivalAt: NOW - 2480 }), position({ memberId: 'm2', mapId: 'woods' })],
    });
    expect(specs).toHaveLength(1);
    expect(specs[0].content.querySelector('.arrival-ripple')).toBeNull();
  });
});

describe('derived markers', () => {
  const spawn = (floorId?: string): SpawnPoint => ({
    spawnId: `spawn:${floorId ?? 'none'}`,
    mapId: 'customs',
    category: 'sniper-scav',
    coordinate: { x: 1, y: 2, z: 0, ...(floorId ? { floorId } : {}) },
    label: 'Sniper Scav',
    modes: ['pve'],
  });

  it('dims spawns of other floors and groups them per category and floor', () => {
    const [here, there] = only({ spawnPoints: [spawn(), spawn('B1')] });
    expect(here.className).toBe('derived-map-marker spawn-sniper-scav');
    expect(here.cluster?.group).toBe('spawn:sniper-scav:G');
    expect(there.className).toContain('is-other-floor');
    expect(there.cluster?.group).toBe('spawn:sniper-scav:B1');
    expect(here.content.querySelector('[data-map-glyph="sniper-scav"]')).not.toBeNull();
  });

  it("draws each glyph as the one image of its kind's colour and size", () => {
    const appearance = normalizeMarkerAppearance({
      'spawn-sniper-scav': { color: '#123456', sizePercent: 150 },
      task: { color: '#ABCDEF' },
    });
    const [sniper, objective] = only({ spawnPoints: [spawn()], taskMarkers: [task()] }, ctx({ appearance }));
    const image = (spec: typeof sniper) => spec.content.querySelector<HTMLElement>('.map-glyph-image')!;
    // The image is the page's rule for the element's look class.
    const shown = (element: HTMLElement) => {
      const looks = Array.from(element.classList).filter((name) => name.startsWith('map-glyph-look-'));
      const rules = Array.from(document.styleSheets).flatMap((sheet) => Array.from(sheet.cssRules));
      return looks.map(
        (look) => rules.find((rule): rule is CSSStyleRule => (rule as CSSStyleRule).selectorText === `.${look}`)?.style,
      );
    };
    expect(image(sniper).getAttribute('aria-hidden')).toBe('true');
    expect(shown(image(sniper)).map((style) => style?.backgroundImage)).toEqual([
      `url("${glyphImageUrl('sniper-scav', '#123456', 39)}")`,
    ]);
    expect(image(objective).getAttribute('data-map-glyph')).toBe('task');
    expect(shown(image(objective)).map((style) => style?.backgroundImage)).toEqual([
      `url("${glyphImageUrl('task', '#abcdef', 32)}")`,
    ]);
    expect(image(sniper).hasAttribute('style')).toBe(false);
  });

  it('titles extracts with their condition and badges them only then', () => {
    const extract = (condition: ExtractPoint['condition']): ExtractPoint => ({
      extractId: `extract:${condition ? 'c' : 'n'}`,
      mapId: 'customs',
      category: 'co-op',
      coordinate: { x: 5, y: 5, z: 0 },
      displayName: { ja: '脱出', en: 'Gate' },
      condition,
      references: { wikiJaUrl: 'https://x', wikiEnUrl: 'https://y' },
      modes: ['pve'],
    });
    const [withCondition, without] = only({ extractPoints: [extract({ ja: '鍵', en: 'Key' }), extract(null)] });
    expect(withCondition.title).toBe('Gate · Key');
    expect(withCondition.content.querySelector('.extract-condition-badge')?.getAttribute('aria-hidden')).toBe('true');
    expect(without.title).toBe('Gate');
    expect(without.content.querySelector('.extract-condition-badge')).toBeNull();
    expect(without.cluster).toBeUndefined();
  });

  it('labels transits with their destination', () => {
    const transit: TransitPoint = {
      transitId: 'transit:abc',
      mapId: 'customs',
      displayName: { ja: 'a', en: 'a' },
      destinationName: { ja: '森', en: 'Woods' },
      condition: null,
      coordinate: { x: 5, y: 5, z: 0 },
      modes: ['pve'],
    };
    const [spec] = only({ transitPoints: [transit] });
    expect(spec.title).toBe('Woods');
    expect(spec.content.querySelector('.transit-label')?.textContent).toBe('Woods');
    expect(spec.cluster).toEqual({ kind: 'transit', group: 'transit:G', key: 'transit:abc' });
  });
});

describe('task markers', () => {
  it('draws the contributor badge only from two contributors and titles with the objective', () => {
    const [one, two] = only({
      taskMarkers: [task(), task({ markerId: 'T:b', contributorNames: ['A', 'B'], objectiveLabel: '  ' })],
    });
    expect(one.title).toBe('Delivery — Find');
    expect(one.content.querySelector('.task-contributor-badge')).toBeNull();
    const badge = two.content.querySelector<HTMLElement>('.task-contributor-badge')!;
    expect(badge.textContent).toBe('×2');
    expect(badge.title).toBe('Participants with this task active: 2');
    expect(two.title).toBe('Delivery');
  });

  it('skips markers of another floor and takes the highlight colour only as six hex digits', () => {
    const specs = only(
      {
        taskMarkers: [
          task({ coordinate: { x: 1, y: 1, z: 0, floorId: 'B1' } }),
          task({ markerId: 'T:ok', highlighted: true, highlightColor: '#A1B2C3', primarySelected: true }),
          task({ markerId: 'T:bad', highlighted: true, highlightColor: 'red' }),
        ],
      },
      ctx({ selectionId: 'T' }),
    );
    expect(specs.map((s) => s.key)).toEqual(['task:T:ok', 'task:T:bad']);
    expect(specs[0].content.style.getPropertyValue('--task-highlight')).toBe('#a1b2c3');
    expect(specs[0].className).toBe('task-map-marker is-highlighted is-selected is-primary-selected');
    expect(specs[0].cluster?.score).toBe(3);
    expect(specs[1].content.style.getPropertyValue('--task-highlight')).toBe('');
    expect(specs[1].cluster?.score).toBe(2);
  });
});

describe('spec memo', () => {
  const spawns: SpawnPoint[] = [
    {
      spawnId: 's1',
      mapId: 'customs',
      category: 'pmc',
      coordinate: { x: 1, y: 2, z: 0 },
      label: 'PMC',
      modes: ['pve'],
    },
  ];
  const tasks = [task()];
  const none: never[] = [];
  const inputs = (over: Partial<Parameters<typeof buildMarkerSpecs>[0]> = {}) => ({
    pins: [pin()],
    selfPositions: none,
    spawnPoints: spawns,
    transitPoints: none,
    extractPoints: none,
    taskMarkers: tasks,
    ...over,
  });
  const keyed = (specs: ReturnType<typeof buildMarkerSpecs>) => new Map(specs.map((s) => [s.key, s]));

  it('hands back the specs of unchanged point lists, remaking pins, and remakes a list whose inputs changed', () => {
    const memo = new MarkerSpecMemo();
    const first = keyed(buildMarkerSpecs(inputs(), ctx(), memo));
    const again = keyed(
      buildMarkerSpecs(inputs({ pins: [pin(), pin({ pinId: 'p2' })] }), ctx({ now: NOW + 5000 }), memo),
    );
    expect(again.get('spawn:s1')).toBe(first.get('spawn:s1'));
    expect(again.get('task:T:loc')).toBe(first.get('task:T:loc'));
    expect(again.get('pin:local-pin-1')).not.toBe(first.get('pin:local-pin-1'));
    expect([...again.keys()]).toEqual(['pin:local-pin-1', 'pin:p2', 'spawn:s1', 'task:T:loc']);
    // A new list of the same points keeps their specs.
    expect(keyed(buildMarkerSpecs(inputs({ spawnPoints: [...spawns] }), ctx(), memo)).get('spawn:s1')).toBe(
      first.get('spawn:s1'),
    );
    for (const [name, over, changed] of [
      ['a new list of copies', inputs({ spawnPoints: spawns.map((point) => ({ ...point })) }), 'spawn:s1'],
      ['another floor', inputs(), 'spawn:s1'],
      ['a selection', inputs(), 'task:T:loc'],
      ['another language', inputs(), 'task:T:loc'],
    ] as const) {
      const c =
        name === 'another floor'
          ? ctx({ floorId: 'B1' })
          : name === 'a selection'
            ? ctx({ selectionId: 'T' })
            : name === 'another language'
              ? ctx({ language: 'ja' })
              : ctx();
      const before = keyed(buildMarkerSpecs(inputs(), ctx(), memo));
      const after = keyed(buildMarkerSpecs(over, c, memo));
      expect(after.get(changed), name).not.toBe(before.get(changed));
    }
  });

  it("hands back the specs of a map's points shown again after another map, in new lists", () => {
    const memo = new MarkerSpecMemo();
    const other = [{ ...spawns[0], spawnId: 's9' }];
    const first = keyed(buildMarkerSpecs(inputs(), ctx(), memo));
    const between = keyed(
      buildMarkerSpecs(inputs({ spawnPoints: other, taskMarkers: [] }), ctx({ mapId: 'woods' }), memo),
    );
    expect(between.get('spawn:s9')).toBeDefined();
    const back = keyed(buildMarkerSpecs(inputs({ spawnPoints: [...spawns], taskMarkers: [...tasks] }), ctx(), memo));
    expect(back.get('spawn:s1')).toBe(first.get('spawn:s1'));
    expect(back.get('task:T:loc')).toBe(first.get('task:T:loc'));
  });
  it("prepares the points' specs a few at a time, going on where it stopped, so a build after makes none anew", () => {
    const memo = new MarkerSpecMemo();
    const many = [0, 1, 2, 3].map((i) => ({ ...spawns[0], spawnId: `s${i}` }));
    const all = inputs({ spawnPoints: many });
    // Nothing is made while it is told to stop at once.
    expect(prepareMarkerSpecs(all, ctx(), memo, () => true)).toBe(false);
    let made = 0;
    const upTo = (n: number) => () => made++ >= n;
    expect(prepareMarkerSpecs(all, ctx(), memo, upTo(2))).toBe(false);
    made = 0;
    // Two spawns are left, then the task; the pin is not the memo's.
    expect(prepareMarkerSpecs(all, ctx(), memo, upTo(3))).toBe(true);
    expect(made).toBe(3);
    expect(prepareMarkerSpecs(all, ctx(), memo, () => true)).toBe(true);
    const prepared = keyed(buildMarkerSpecs(all, ctx(), memo));
    const fresh = keyed(buildMarkerSpecs(all, ctx(), new MarkerSpecMemo()));
    expect([...prepared.keys()]).toEqual([...fresh.keys()]);
    for (const [key, spec] of fresh) expect(prepared.get(key)?.html, key).toBe(spec.html);
    expect(keyed(buildMarkerSpecs(all, ctx(), memo)).get('spawn:s3')).toBe(prepared.get('spawn:s3'));
    // Another context has its own specs to make.
    expect(prepareMarkerSpecs(all, ctx({ language: 'ja' }), memo, () => true)).toBe(false);
  });
});

describe('task marker specs by value', () => {
  it.each<[string, Partial<TaskMarker>, boolean]>([
    ['equal copies', {}, true],
    ['another contributor count', { contributorNames: ['A', 'B'] }, false],
    ['another place', { coordinate: { x: 51, y: 50, z: 0 } }, false],
    ['another floor', { coordinate: { x: 50, y: 50, z: 0, floorId: 'B1' } }, false],
    ['a highlight', { highlighted: true, highlightColor: '#123456' }, false],
    ['a primary selection', { primarySelected: true }, false],
    ['another objective', { objectiveLabel: 'Hide' }, false],
  ])('a new task marker object with %s gets the same spec: %s', (_, over, same) => {
    const memo = new MarkerSpecMemo();
    const build = (marker: TaskMarker) =>
      buildMarkerSpecs(
        { pins: [], selfPositions: [], spawnPoints: [], transitPoints: [], extractPoints: [], taskMarkers: [marker] },
        ctx(),
        memo,
      );
    const [first] = build(task());
    const [again] = build(task(over));
    expect(again === first).toBe(same);
    expect(again?.title).toBe(only({ taskMarkers: [task(over)] })[0]?.title);
  });
});

describe('refreshAges', () => {
  it('rewrites ages in place', () => {
    const [spec] = only({ pins: [pin()] }, ctx({ showPinTime: true }));
    document.body.append(spec.content);
    const age = spec.content.querySelector('.marker-age')!;
    refreshAges(document.body, 'ja', NOW + 30 * 60_000);
    expect(age.textContent).toBe('30分以上前');
    expect(spec.content.querySelector('.marker-age')).toBe(age);
    spec.content.remove();
  });
});
