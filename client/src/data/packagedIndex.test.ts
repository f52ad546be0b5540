import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { manifestForMap, copyMapManifest, fallbackMapManifests, mapBoundsFor } from './manifests';
import { PACKAGED_ASSET_KEYS, packagedAssetDigests, packagedAssetUrl, packagedMapAssets } from './packagedAssets';
import { coordinateEvidenceRecords, packagedDatasets, type PackagedDatasets } from './packagedDatasets';
import {
  BUNDLED_INDEX_INVALID_ERROR,
  appBaseRevision,
  assemblePackagedIndex,
  packagedArtworkCredits,
  packagedIndex,
} from '../test/packagedIndex';
import { packagedIndexLoaded } from './packagedIndexLoader';
import { isValidDataIndex } from './validator';
import { mapCatalog, MAP_IDS } from './types';
import { worldToPercent, round6 } from './worldFormula.mjs';

const index = packagedIndex;
// Tests run from client/ (vitest root).
const dataDir = resolve(process.cwd(), 'src/data');
const count = <T>(list: readonly T[], pred: (item: T) => boolean) => list.filter(pred).length;
const distinct = <T>(list: readonly T[]) => new Set(list).size;
const decimals = (n: number) => (String(n).split('.')[1] ?? '').length;

describe('packaged index', () => {
  it('holds the packaged counts and passes its own validator', () => {
    expect(index.mapManifests.map((m) => m.id)).toEqual([...MAP_IDS]);
    expect(index.mapManifests.reduce((n, m) => n + m.floors.length, 0)).toBe(45);
    expect(index.status).toBe('available');
    expect(index.spawnClassificationVersion).toBe(2);
    expect(index.unavailableSpawnCounts).toEqual([]);
    expect(index.unavailableTransits).toEqual([]);
    expect(isValidDataIndex(index)).toBe(true);

    const tasks = index.tasks;
    expect(tasks).toHaveLength(540);
    expect(distinct(tasks.map((t) => t.trader?.traderId))).toBe(11);
    expect(count(tasks, (t) => 'level' in t)).toBe(98);
    expect(distinct(tasks.filter((t) => t.level !== undefined).map((t) => t.level))).toBe(3);
    expect(tasks.every((t) => t.level === undefined || (t.level >= 2 && t.level <= 4))).toBe(true);
    expect(count(tasks, (t) => t.locations.length === 0)).toBe(304);
    const locations = tasks.flatMap((t) => t.locations);
    expect(locations).toHaveLength(852);
    expect(distinct(locations.map((l) => l.mapId))).toBe(11);
    expect(count(tasks, (t) => t.modes.length === 1)).toBe(49);
    expect(count(locations, (l) => l.modes.length === 1)).toBe(26);
    expect(locations.every((l) => l.objectiveLabel.length === 5 && !('floorId' in l.coordinate))).toBe(true);
    expect(count(tasks, (t) => t.references.wikiJaUrl === null)).toBe(7);
    expect(packagedDatasets.taskReferences.references).toHaveLength(540);

    const spawns = index.spawnPoints;
    expect(spawns).toHaveLength(2615);
    expect(distinct(spawns.map((s) => s.mapId))).toBe(13);
    const byCategory = (c: string) => count(spawns, (s) => s.category === c);
    expect([byCategory('pmc'), byCategory('boss'), byCategory('scav'), byCategory('sniper-scav')]).toEqual([
      1126, 754, 708, 27,
    ]);
    expect(count(spawns, (s) => s.evidenceStatus === 'source-corroborated')).toBe(11);
    expect(count(spawns, (s) => s.evidenceStatus === 'unverified')).toBe(16);
    expect(count(spawns, (s) => 'evidenceStatus' in s)).toBe(27);

    expect(index.extractPoints).toHaveLength(132);
    expect(new Set(index.extractPoints.map((e) => e.mapId))).toEqual(
      new Set(MAP_IDS.filter((id) => id !== 'icebreaker' && id !== 'terminal')),
    );
    expect(count(index.extractPoints, (e) => e.coordinateEvidence !== undefined)).toBe(3);
    expect(index.transitPoints).toHaveLength(27);
    expect(distinct(index.transitPoints.map((t) => t.mapId))).toBe(10);
    expect(count(index.transitPoints, (t) => t.coordinateEvidence !== undefined)).toBe(1);

    const points = [...spawns, ...index.extractPoints, ...index.transitPoints, ...locations];
    expect(
      points.every((p) => p.coordinate.z === 0 && decimals(p.coordinate.x) <= 6 && decimals(p.coordinate.y) <= 6),
    ).toBe(true);
    for (const p of [...spawns, ...index.extractPoints, ...index.transitPoints]) expect(p.modes).toHaveLength(3);
  });

  it('serialises to less than 2 MB', () => {
    expect(new TextEncoder().encode(JSON.stringify(index)).byteLength).toBeLessThan(2 * 1024 * 1024);
  });

  it('keeps optional keys absent rather than null', () => {
    const noLevel = index.tasks.find((t) => t.level === undefined)!;
    expect(Object.keys(noLevel)).not.toContain('level');
    const boss = index.spawnPoints.find((s) => s.category === 'boss')!;
    expect(Object.keys(boss)).not.toContain('evidenceStatus');
    expect(Object.keys(index.extractPoints.find((e) => e.coordinateEvidence === undefined)!)).not.toContain(
      'coordinateEvidence',
    );
  });

  it('is read-only once in place', () => {
    const installed = packagedIndexLoaded().index;
    expect(installed).toBe(index);
    expect(Object.isFrozen(installed)).toBe(true);
    expect(Object.isFrozen(installed.spawnPoints)).toBe(true);
    expect(Object.isFrozen(installed.spawnPoints[0].coordinate)).toBe(true);
  });

  it('names its revisions after the dataset digests', () => {
    const s = (d: string) => d.replace(/^sha256:/, '').slice(0, 8);
    const ds = packagedDatasets;
    expect(appBaseRevision.mapDataRevision).toBe(
      `private-alpha-v0.1.0-${s(ds.mapSource.sourceSha256)}-art-${s(ds.mapSource.svgMapNormalizedDigest)}-spawn-${s(ds.spawns.normalizedDigest)}-extract-${s(ds.extracts.normalizedDigest)}-transit-${s(ds.transits.normalizedDigest)}`,
    );
    expect(appBaseRevision.taskDataRevision).toBe(
      `v0.9.3-task-catalog-${s(ds.taskCatalog.normalizedDigest)}-refs-${s(ds.taskReferences.normalizedDigest)}`,
    );
    expect(index.revision).toBe(`${index.mapDataRevision}/${index.taskDataRevision}`);
    expect(ds.spawns.mapManifestSourceSha256).toBe(ds.mapSource.sourceSha256);
  });

  it('stops start-up with the fixed texts', () => {
    const [first, ...rest] = packagedDatasets.taskReferences.references;
    const missingRef: PackagedDatasets = {
      ...packagedDatasets,
      taskReferences: { ...packagedDatasets.taskReferences, references: rest },
    };
    expect(() => assemblePackagedIndex(missingRef)).toThrow(`Missing verified Task references for ${first.taskId}`);
    const noTasks: PackagedDatasets = {
      ...packagedDatasets,
      taskCatalog: { ...packagedDatasets.taskCatalog, tasks: [] },
    };
    expect(() => assemblePackagedIndex(noTasks)).toThrow(BUNDLED_INDEX_INVALID_ERROR);
  });
});

describe('coordinate evidence', () => {
  it('holds four records whose points sit outside the box at exactly the recorded value', () => {
    expect(coordinateEvidenceRecords.map((r) => `${r.kind}:${r.mapId}`)).toEqual([
      'extract:customs',
      'extract:factory',
      'extract:woods',
      'transit:interchange',
    ]);
    const customs = coordinateEvidenceRecords[0];
    expect(customs.normalized.y).toBe(-3.256342);
    for (const record of coordinateEvidenceRecords) {
      const manifest = manifestForMap(index, record.mapId);
      expect(record.worldBounds).toEqual(manifest.source!.worldBounds);
      expect(record.rotationDegrees).toBe(manifest.source!.rotationDegrees);
      const p = worldToPercent(
        record.worldBounds,
        record.rotationDegrees,
        record.sourcePosition.x,
        record.sourcePosition.z,
      );
      expect({ x: round6(p.x), y: round6(p.y), z: 0 }).toEqual(record.normalized);
      const outside = [record.normalized.x, record.normalized.y].filter((v) => v < 0 || v > 100);
      expect(outside).toHaveLength(1);
      const point =
        record.kind === 'extract'
          ? index.extractPoints.find((e) => e.extractId === record.runtimeId)
          : index.transitPoints.find((t) => t.transitId === record.runtimeId);
      expect(point?.coordinateEvidence).toBe('source-outside-artwork');
      expect(point?.coordinate).toEqual(record.normalized);
    }
  });
});

describe('manifest helpers', () => {
  it('falls back to the first manifest for an unknown id', () => {
    expect(manifestForMap(index, 'nowhere').id).toBe('customs');
    expect(manifestForMap(index, 'terminal').id).toBe('terminal');
    expect(mapBoundsFor('anything')).toEqual({ minX: 0, minY: 0, maxX: 100, maxY: 100 });
  });

  it('copies a manifest field by field and normalises the enumerations', () => {
    const source = manifestForMap(index, 'laboratory');
    const copy = copyMapManifest(source);
    expect(copy).toEqual(source);
    expect(copy.source!.asset.layers[0]).not.toBe(source.source!.asset.layers[0]);
    const odd = {
      ...source,
      floorDataStatus: 'weird',
      source: { ...source.source!, asset: { ...source.source!.asset, kind: 'video' } },
      extra: 1,
    };
    const normalised = copyMapManifest(odd as never);
    expect(normalised.floorDataStatus).toBe('single-floor');
    expect(normalised.source!.asset.kind).toBe('svg');
    expect(Object.keys(normalised)).not.toContain('extra');
  });

  it('offers thirteen placeholder manifests in catalogue order', () => {
    expect(fallbackMapManifests.map((m) => [m.id, m.displayName])).toEqual(mapCatalog.map((m) => [m.id, m.name]));
    expect(
      fallbackMapManifests.every((m) => m.floorDataStatus === 'unknown' && m.source === null && m.floors.length === 0),
    ).toBe(true);
  });
});

describe('packaged artwork', () => {
  const artworkDir = `${dataDir}/artwork/`;
  const fileOf = (key: string) => key.replace('corvel/', '');

  it('resolves packaged keys only with a matching or empty digest', () => {
    const digest = packagedAssetDigests['corvel/Customs.svg'];
    expect(packagedAssetUrl('corvel/Customs.svg', digest)).toBe(packagedMapAssets['corvel/Customs.svg']);
    expect(packagedAssetUrl('corvel/Customs.svg', '')).toBe(packagedMapAssets['corvel/Customs.svg']);
    expect(packagedAssetUrl('corvel/Customs.svg')).not.toBeNull();
    expect(packagedAssetUrl('corvel/Customs.svg', packagedAssetDigests['corvel/Woods.svg'])).toBeNull();
    expect(packagedAssetUrl('corvel/Labs.svg', '')).toBeNull();
    expect(packagedAssetUrl('', '')).toBeNull();
    expect(packagedAssetUrl(null)).toBeNull();
    // Keys are matched exactly, letter case included.
    expect(packagedAssetUrl('corvel/Terminal.svg')).toBe(packagedMapAssets['corvel/Terminal.svg']);
    expect(packagedAssetUrl('corvel/terminal.svg')).toBeNull();
  });

  it('digests of the files on disk equal the manifest and credit tables', () => {
    for (const key of PACKAGED_ASSET_KEYS) {
      const bytes = readFileSync(`${artworkDir}${fileOf(key)}`);
      const sha = createHash('sha256').update(bytes).digest('hex');
      expect(packagedAssetDigests[key]).toBe(sha);
      expect(packagedArtworkCredits.files[fileOf(key)]).toBe(sha);
    }
    expect(Object.keys(packagedArtworkCredits.files)).toHaveLength(10);
  });

  it('places the data points on the drawn buildings and roads of the same layout', () => {
    for (const manifest of index.mapManifests) {
      const source = manifest.source!;
      if (source.asset.kind !== 'svg') continue;
      const text = readFileSync(`${artworkDir}${fileOf(source.asset.layers[0].bundledAssetKey!)}`, 'utf8');
      const root = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
      const [, , w, h] = root.getAttribute('viewBox')!.split(' ').map(Number);
      const base = root.querySelector(`g[id="${source.asset.defaultLayerId}"]`)!;
      const rects = [...base.querySelectorAll('rect')]
        .slice(1)
        .map((r) => ['x', 'y', 'width', 'height'].map((a) => Number(r.getAttribute(a))));
      const onBuilding = (x: number, y: number) =>
        rects.some(
          ([rx, ry, rw, rh]) => x >= rx - 0.01 && x <= rx + rw + 0.01 && y >= ry - 0.01 && y <= ry + rh + 0.01,
        );
      const spawns = index.spawnPoints.filter((p) => p.mapId === manifest.id);
      const inside = spawns.filter((p) => onBuilding((p.coordinate.x / 100) * w, (p.coordinate.y / 100) * h)).length;
      // About seven in ten points are sampled inside buildings, the rest beside roads.
      expect(inside / spawns.length).toBeGreaterThan(0.6);
    }
  });

  it("draws one group per floor, default first, with the rotated box's aspect", () => {
    for (const manifest of index.mapManifests) {
      const source = manifest.source!;
      if (source.asset.kind !== 'svg') continue;
      const key = source.asset.layers[0].bundledAssetKey!;
      const text = readFileSync(`${artworkDir}${fileOf(key)}`, 'utf8');
      expect(/^[\n\x20-\x7e]*$/.test(text)).toBe(true);
      expect(text).not.toMatch(/<script|href=|\son[a-z]+=|\r/i);
      const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
      const root = doc.documentElement;
      expect(root.localName).toBe('svg');
      const groups = [...root.children].filter((el) => el.localName === 'g' && el.id !== '');
      const floorGroups = groups.filter((g) => !g.hasAttribute('data-keep-with-group')).map((g) => g.id);
      expect(floorGroups).toEqual(manifest.floors.map((f) => f.id));
      expect(floorGroups[0]).toBe(source.asset.defaultLayerId);
      expect(groups.some((g) => g.getAttribute('data-keep-with-group') === source.asset.defaultLayerId)).toBe(true);
      const [, , w, h] = root.getAttribute('viewBox')!.split(' ').map(Number);
      const [[x1, z1], [x2, z2]] = source.worldBounds;
      const quarter = source.rotationDegrees % 180 !== 0;
      const width = quarter ? Math.abs(z2 - z1) : Math.abs(x2 - x1);
      const depth = quarter ? Math.abs(x2 - x1) : Math.abs(z2 - z1);
      expect(w / h).toBeCloseTo(width / depth, 5);
      // Floors must look different from one another.
      const bodies = manifest.floors.map((f) => doc.getElementById(f.id)!.innerHTML);
      expect(distinct(bodies)).toBe(bodies.length);
    }
  });
});
