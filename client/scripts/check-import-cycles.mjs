#!/usr/bin/env node
// Fails when folders under src/ import each other in a cycle, or files do. A folder and its subfolders are one
// unit, so an import is an edge between the two sibling folders that hold its ends (app/x -> room/session/y is
// app -> room; room/session/y -> room/directory/z is room/session -> room/directory). Imports between a folder and
// its own subfolders are inside one unit and not folder edges; between files every import is an edge, type-only
// and dynamic ones included. A test or benchmark is no part of the structure it tests: its imports (of the code
// and of the shared helpers in src/test) make no folder edges.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const srcRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'src');
const importPattern =
  /(?:\bfrom|\bimport|\bvi\.mock|\bvi\.importActual)\s*\(?\s*(['"])(\.{1,2}\/[^'"?]+)(?:\?[^'"]*)?\1/g;

export function sourceFiles(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...sourceFiles(path));
    else if (/\.(ts|tsx|mts|mjs)$/.test(name) && !/\.d\.mts$/.test(name)) out.push(path);
  }
  return out;
}

/** The sibling folders holding two folders, or null when one holds the other. */
export function siblingPair(a, b) {
  const left = a === '.' ? [] : a.split('/');
  const right = b === '.' ? [] : b.split('/');
  let common = 0;
  while (common < left.length && common < right.length && left[common] === right[common]) common += 1;
  if (common === left.length || common === right.length) return null;
  return [left.slice(0, common + 1).join('/'), right.slice(0, common + 1).join('/')];
}

const testFile = /\.(test|bench)\.(ts|tsx|mts|mjs)$/;

/** Folder-to-folder edges, each with one importing file as evidence. */
export function folderEdges(root, files) {
  const edges = new Map();
  for (const file of files) {
    if (testFile.test(file)) continue;
    const from = relative(root, dirname(file)) || '.';
    for (const match of readFileSync(file, 'utf8').matchAll(importPattern)) {
      const target = resolve(dirname(file), match[2]);
      const toDir =
        relative(root, existsSync(target) && statSync(target).isDirectory() ? target : dirname(target)) || '.';
      if (toDir.startsWith('..')) continue;
      const pair = siblingPair(from, toDir);
      if (pair === null) continue;
      const [fromUnit, to] = pair;
      if (!edges.has(fromUnit)) edges.set(fromUnit, new Map());
      if (!edges.get(fromUnit).has(to)) edges.get(fromUnit).set(to, relative(root, file));
    }
  }
  return edges;
}

const extensions = ['.ts', '.tsx', '.mts', '.mjs'];

/** The source file an import names, or null when it is not one of the given files. */
function resolveFile(target, known) {
  const candidates = [
    target,
    ...extensions.map((ext) => target + ext),
    target.replace(/\.js$/, '.ts'),
    target.replace(/\.js$/, '.tsx'),
    ...extensions.map((ext) => join(target, `index${ext}`)),
  ];
  return candidates.find((path) => known.has(path)) ?? null;
}

/** File-to-file edges (paths relative to root), each with the import text as evidence. */
export function fileEdges(root, files) {
  const known = new Set(files.map((file) => resolve(file)));
  const edges = new Map();
  for (const file of files) {
    const from = relative(root, file);
    for (const match of readFileSync(file, 'utf8').matchAll(importPattern)) {
      const target = resolveFile(resolve(dirname(file), match[2]), known);
      if (target === null) continue;
      const to = relative(root, target);
      if (to === from) continue;
      if (!edges.has(from)) edges.set(from, new Map());
      if (!edges.get(from).has(to)) edges.get(from).set(to, match[2]);
    }
  }
  return edges;
}

/** Strongly connected components of more than one folder (Tarjan). */
export function cycles(edges) {
  const index = new Map(),
    low = new Map(),
    onStack = new Set(),
    stack = [],
    found = [];
  let next = 0;
  const visit = (node) => {
    index.set(node, next);
    low.set(node, next);
    next += 1;
    stack.push(node);
    onStack.add(node);
    for (const to of edges.get(node)?.keys() ?? []) {
      if (!index.has(to)) {
        visit(to);
        low.set(node, Math.min(low.get(node), low.get(to)));
      } else if (onStack.has(to)) low.set(node, Math.min(low.get(node), index.get(to)));
    }
    if (low.get(node) === index.get(node)) {
      const component = [];
      let member;
      do {
        member = stack.pop();
        onStack.delete(member);
        component.push(member);
      } while (member !== node);
      if (component.length > 1) found.push(component.sort());
    }
  };
  for (const node of edges.keys()) if (!index.has(node)) visit(node);
  return found;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const files = sourceFiles(srcRoot);
  const edges = folderEdges(srcRoot, files);
  const betweenFiles = fileEdges(srcRoot, files);
  const found = cycles(edges);
  const foundFiles = cycles(betweenFiles);
  if (found.length === 0 && foundFiles.length === 0) {
    const folders = new Set([...edges.keys(), ...[...edges.values()].flatMap((m) => [...m.keys()])]).size;
    console.log(`import cycles: none among ${folders} folders and ${files.length} files`);
    process.exit(0);
  }
  const report = (kind, graph, components) => {
    for (const component of components) {
      console.error(`import cycle among ${kind} ${component.join(', ')}:`);
      for (const from of component)
        for (const [to, evidence] of graph.get(from) ?? [])
          if (component.includes(to)) console.error(`  ${from} -> ${to} (${evidence})`);
    }
  };
  report('folders', edges, found);
  report('files', betweenFiles, foundFiles);
  process.exit(1);
}
