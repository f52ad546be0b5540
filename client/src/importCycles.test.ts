import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { cycles, folderEdges, siblingPair, sourceFiles } from '../scripts/check-import-cycles.mjs';

const edgesOf = (pairs: readonly [string, string][]) => {
  const edges = new Map<string, Map<string, string>>();
  for (const [from, to] of pairs) {
    if (!edges.has(from)) edges.set(from, new Map());
    edges.get(from)!.set(to, `${from}/x.ts`);
  }
  return edges;
};

describe('folder import cycles', () => {
  it('finds none among the folders of src', () => {
    const root = resolve(__dirname);
    expect(cycles(folderEdges(root, sourceFiles(root)))).toEqual([]);
  });

  it.each([
    ['app', 'room/session', ['app', 'room']],
    ['room/session', 'room/directory', ['room/session', 'room/directory']],
    ['map/tools', 'map', null],
    ['map', 'map/tools', null],
    ['.', 'app', null],
    ['settings/dialog', 'settings/setup', ['settings/dialog', 'settings/setup']],
  ] as const)('an import from %s to %s joins %j', (from, to, pair) => {
    expect(siblingPair(from, to)).toEqual(pair);
  });

  it('reports a cycle through three folders and no acyclic ones', () => {
    expect(cycles(edgesOf([['app', 'room'], ['room', 'tasks'], ['tasks', 'app'], ['app', 'data']]))).toEqual([
      ['app', 'room', 'tasks'],
    ]);
    expect(cycles(edgesOf([['app', 'room'], ['room', 'data'], ['app', 'data']]))).toEqual([]);
  });
});
