import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { cycles, fileEdges, folderEdges, siblingPair, sourceFiles } from '../scripts/check-import-cycles.mjs';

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
    expect(
      cycles(
        edgesOf([
          ['app', 'room'],
          ['room', 'tasks'],
          ['tasks', 'app'],
          ['app', 'data'],
        ]),
      ),
    ).toEqual([['app', 'room', 'tasks']]);
    expect(
      cycles(
        edgesOf([
          ['app', 'room'],
          ['room', 'data'],
          ['app', 'data'],
        ]),
      ),
    ).toEqual([]);
  });

  it("sees a test's use of the shared helpers as no folder edge, and a helper's use of the code as one", () => {
    const root = mkdtempSync(join(tmpdir(), 'halvane-cycles-'));
    try {
      mkdirSync(join(root, 'data'));
      mkdirSync(join(root, 'test'));
      writeFileSync(join(root, 'data', 'index.ts'), 'export const index = 1;\n');
      writeFileSync(join(root, 'data', 'index.test.ts'), "import { fake } from '../test/fakes';\n");
      writeFileSync(
        join(root, 'test', 'fakes.ts'),
        "import { index } from '../data/index';\nexport const fake = index;\n",
      );
      expect(folderEdges(root, sourceFiles(root))).toEqual(new Map([['test', new Map([['data', 'test/fakes.ts']])]]));
      writeFileSync(
        join(root, 'data', 'index.ts'),
        "import { fake } from '../test/fakes';\nexport const index = fake;\n",
      );
      expect(cycles(folderEdges(root, sourceFiles(root)))).toEqual([['data', 'test']]);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
});

describe('file import cycles', () => {
  it('finds none among the files of src', () => {
    const root = resolve(__dirname);
    expect(cycles(fileEdges(root, sourceFiles(root)))).toEqual([]);
  });

  it('sees type-only, dynamic and re-export imports inside one folder, and no cycle once the shared part has its own file', () => {
    const root = mkdtempSync(join(tmpdir(), 'halvane-cycles-'));
    try {
      mkdirSync(join(root, 'data'));
      const write = (files: Record<string, string>) => {
        for (const [name, text] of Object.entries(files)) writeFileSync(join(root, 'data', name), text);
      };
      write({
        'loader.ts': "export async function load() { return (await import('./load')).run(); }\n",
        'load.ts': "import type { Record } from './loader';\nexport const run = () => 1;\n",
        'index.ts': "export { load } from './loader';\n",
      });
      const files = sourceFiles(root);
      expect(cycles(folderEdges(root, files))).toEqual([]);
      expect(cycles(fileEdges(root, files))).toEqual([['data/load.ts', 'data/loader.ts']]);
      write({
        'record.ts': 'export type Record = number;\n',
        'load.ts': "import type { Record } from './record';\nexport const run = () => 1;\n",
      });
      expect(cycles(fileEdges(root, sourceFiles(root)))).toEqual([]);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
});
