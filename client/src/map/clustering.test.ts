import { describe, expect, it } from 'vitest';
import {
  clampShift,
  clusterLabels,
  clusterTaskLabels,
  pickRepresentative,
  rectsOverlap,
  type ClusterItem,
} from './clustering';

function box(key: string, left: number, top: number, size = 10): ClusterItem {
  return {
    key,
    anchor: { x: left + size / 2, y: top + size / 2 },
    rect: { left, top, right: left + size, bottom: top + size },
  };
}

const keysOf = (clusters: { members: readonly ClusterItem[] }[]) => clusters.map((c) => c.members.map((m) => m.key));

describe('rectsOverlap', () => {
  it.each([
    ['touching', 10, true],
    ['2 px apart', 12, true],
    ['3 px apart', 13, false],
  ])('boxes %s', (_name, left, expected) => {
    expect(rectsOverlap(box('a', 0, 0).rect, box('b', left, 0).rect, 2)).toBe(expected);
    expect(rectsOverlap(box('a', 0, 0).rect, box('b', 0, left).rect, 2)).toBe(expected);
  });
});

describe('clusterLabels', () => {
  it('gives nothing for no items', () => {
    expect(clusterLabels([])).toEqual([]);
  });

  it('joins a chain into one cluster and picks the member nearest the centroid', () => {
    const clusters = clusterLabels([box('c', 16, 0), box('a', 0, 0), box('b', 8, 0)]);
    expect(keysOf(clusters)).toEqual([['a', 'b', 'c']]);
    expect(clusters[0].representative.key).toBe('b');
  });

  it('keeps boxes 3 px apart separate and orders clusters by representative key', () => {
    const clusters = clusterLabels([box('z', 0, 0), box('m', 13, 0), box('a', 100, 100)]);
    expect(keysOf(clusters)).toEqual([['a'], ['m'], ['z']]);
  });

  it('breaks an exact centroid tie towards the smaller key', () => {
    const clusters = clusterLabels([box('q', 4, 0), box('p', 0, 0)]);
    expect(clusters[0].representative.key).toBe('p');
  });

  it('treats a bad gap as 2 and a negative one as 0', () => {
    const pair = [box('a', 0, 0), box('b', 12, 0)];
    expect(clusterLabels(pair, Number.NaN)).toHaveLength(1);
    expect(clusterLabels(pair, -5)).toHaveLength(2);
    expect(clusterLabels([box('a', 0, 0), box('b', 10, 0)], -5)).toHaveLength(1);
  });

  it('finds overlaps only among horizontal neighbours yet misses none', () => {
    // A tall box early in the sweep must still reach a later one below it.
    const tall: ClusterItem = { key: 't', anchor: { x: 5, y: 50 }, rect: { left: 0, top: 0, right: 50, bottom: 100 } };
    const clusters = clusterLabels([tall, box('x', 40, 90), box('y', 60, 0), box('w', 200, 0)]);
    expect(keysOf(clusters)).toEqual([['t', 'x'], ['w'], ['y']]);
  });

  it('matches a brute-force grouping on random boxes', () => {
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    const items = Array.from({ length: 300 }, (_, i) =>
      box(`k${i}`, random() * 800, random() * 800, 8 + random() * 20),
    );
    const parent = items.map((_, i) => i);
    const find = (i: number): number => (parent[i] === i ? i : (parent[i] = find(parent[i])));
    for (let i = 0; i < items.length; i++)
      for (let j = 0; j < i; j++) if (rectsOverlap(items[i].rect, items[j].rect, 2)) parent[find(i)] = find(j);
    const expected = new Map<number, string[]>();
    items.forEach((item, i) => expected.set(find(i), [...(expected.get(find(i)) ?? []), item.key]));
    const normal = (groups: string[][]) => groups.map((g) => [...g].sort().join(',')).sort();
    expect(normal(keysOf(clusterLabels(items)))).toEqual(normal([...expected.values()]));
  });
});

describe('task clusters', () => {
  const task = (key: string, taskId: string, left: number) => ({ ...box(key, left, 0), taskId });

  it('never joins markers of different tasks, even on one spot', () => {
    const clusters = clusterTaskLabels([task('t1:a', 'T1', 0), task('t2:a', 'T2', 0), task('t1:b', 'T1', 4)]);
    expect(keysOf(clusters)).toEqual([['t1:a', 't1:b'], ['t2:a']]);
  });

  it('lets the primary-selected marker represent even off the centroid', () => {
    const items = [task('a', 'T', 0), task('b', 'T', 5), task('c', 'T', 10)];
    const [cluster] = clusterTaskLabels(items);
    expect(cluster.representative.key).toBe('b');
    const scores: Record<string, number> = { a: 0, b: 0, c: 3 };
    expect(pickRepresentative(cluster, (item) => scores[item.key]).key).toBe('c');
    // Equal positive scores prefer the smaller key; equal zero scores keep the centroid choice.
    expect(pickRepresentative(cluster, (item) => (item.key === 'b' ? 0 : 1)).key).toBe('a');
    expect(pickRepresentative(cluster, () => 0).key).toBe('b');
  });
});

describe('clampShift', () => {
  it.each([
    ['100 px away moves 22 px', { x: 100, y: 0 }, 22, { x: 22, y: 0 }],
    ['10 px away moves the full 10 px', { x: 6, y: 8 }, 22, { x: 6, y: 8 }],
    ['no distance stays put', { x: 0, y: 0 }, 22, { x: 0, y: 0 }],
    ['a non-finite limit counts as 22', { x: 0, y: 100 }, Number.NaN, { x: 0, y: 22 }],
    ['a negative limit counts as 0', { x: 30, y: 40 }, -1, { x: 0, y: 0 }],
    ['the reveal limit is 56', { x: 30, y: 40 }, 56, { x: 30, y: 40 }],
  ])('%s', (_name, to, limit, expected) => {
    const shift = clampShift({ x: 0, y: 0 }, to, limit);
    expect(shift.x).toBeCloseTo(expected.x, 9);
    expect(shift.y).toBeCloseTo(expected.y, 9);
  });
});
