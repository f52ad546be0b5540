// The single gate for every data index: packaged, stored, downloaded or set by hand.
// Answers yes or no for the whole value and never throws, whatever JSON it gets.
import { mapAssetBase, merrowdexHost, wikiEnHost, wikiJaHost } from './hosts.ts';
import { PACKAGED_ASSET_KEYS } from './packagedAssetKeys.ts';
import { coordinateEvidenceRecords } from './coordinateEvidence.ts';
import {
  EXTRACT_CATEGORIES,
  GAME_MODES,
  MAP_IDS,
  SPAWN_CATEGORIES,
  SPAWN_EVIDENCE_STATUSES,
  type CoordinateEvidence,
} from './types.ts';

type Obj = Record<string, unknown>;

const MAP_ID_SET: ReadonlySet<string> = new Set(MAP_IDS);
const MODE_SET: ReadonlySet<string> = new Set(GAME_MODES);
const SPAWN_CATEGORY_SET: ReadonlySet<string> = new Set(SPAWN_CATEGORIES);
const SPAWN_EVIDENCE_SET: ReadonlySet<string> = new Set(SPAWN_EVIDENCE_STATUSES);
const EXTRACT_CATEGORY_SET: ReadonlySet<string> = new Set(EXTRACT_CATEGORIES);
const ASSET_KEY_SET: ReadonlySet<string> = new Set(PACKAGED_ASSET_KEYS);
const HEX24 = /^[0-9a-fA-F]{24}$/;
const SHA256 = /^[0-9a-f]{64}$/;
const TRANSIT_ID = /^transit:[0-9a-f]{24}$/;
const MAX_UNAVAILABLE_SPAWN_COUNTS = MAP_IDS.length * GAME_MODES.length;

const has = (o: Obj, key: string): boolean => Object.prototype.hasOwnProperty.call(o, key);
const isObject = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const isText = (v: unknown): v is string => typeof v === 'string';
const isNonEmptyText = (v: unknown): v is string => typeof v === 'string' && v.length > 0;
const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isNullOrFinite = (v: unknown): boolean => v === null || isFiniteNumber(v);
const underAssetBase = (v: unknown): boolean => isText(v) && v.startsWith(mapAssetBase);
const isSafeIntegerAtLeast0 = (v: unknown): boolean => Number.isSafeInteger(v) && (v as number) >= 0;

function hasTexts(v: unknown): boolean {
  return isObject(v) && isText(v.ja) && isText(v.en);
}

function hasNonEmptyTexts(v: unknown): boolean {
  return isObject(v) && isNonEmptyText(v.ja) && isNonEmptyText(v.en);
}

/** A present `condition` key holding null or two non-empty texts. */
function hasValidCondition(o: Obj): boolean {
  return has(o, 'condition') && (o.condition === null || hasNonEmptyTexts(o.condition));
}

export function isValidModeList(value: unknown): boolean {
  if (!Array.isArray(value) || value.length === 0) return false;
  const seen = new Set<string>();
  for (const mode of value) {
    if (!isText(mode) || !MODE_SET.has(mode) || seen.has(mode)) return false;
    seen.add(mode);
  }
  return true;
}

export function isHttpsUrlOnHost(value: unknown, host: string): boolean {
  if (!isText(value)) return false;
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  return url.protocol === 'https:' && url.hostname === host;
}

function isCorner(v: unknown): boolean {
  return Array.isArray(v) && v.length === 2 && isFiniteNumber(v[0]) && isFiniteNumber(v[1]);
}

export function isValidMapSource(source: unknown, floors: readonly Obj[]): boolean {
  if (!isObject(source)) return false;
  if (!isFiniteNumber(source.rotationDegrees)) return false;
  const bounds = source.worldBounds;
  if (!Array.isArray(bounds) || bounds.length !== 2 || !isCorner(bounds[0]) || !isCorner(bounds[1])) return false;
  const transform = source.displayTransform;
  if (!Array.isArray(transform) || transform.length !== 4 || !transform.every(isFiniteNumber)) return false;
  const asset = source.asset;
  if (!isObject(asset)) return false;
  if (asset.kind !== 'svg' && asset.kind !== 'tiles') return false;
  if (!isNonEmptyText(asset.defaultLayerId)) return false;
  const layers = asset.layers;
  if (!Array.isArray(layers) || layers.length !== floors.length) return false;
  for (let i = 0; i < layers.length; i += 1) {
    const layer: unknown = layers[i];
    if (!isObject(layer)) return false;
    if (layer.id !== floors[i].id || layer.label !== floors[i].label) return false;
    if (!underAssetBase(layer.url)) return false;
    if (layer.aerialUrl !== null && !underAssetBase(layer.aerialUrl)) return false;
    if (asset.kind === 'svg') {
      const key = layer.bundledAssetKey;
      if (key !== null && !(isText(key) && ASSET_KEY_SET.has(key))) return false;
      if (!(isText(layer.sourceSha256) && SHA256.test(layer.sourceSha256))) return false;
    } else if (layer.bundledAssetKey !== null || layer.sourceSha256 !== null) {
      return false;
    }
  }
  if (asset.url !== null && !underAssetBase(asset.url)) return false;
  if (asset.tileFallback !== null && !underAssetBase(asset.tileFallback)) return false;
  return isNullOrFinite(asset.tileSize) && isNullOrFinite(asset.minZoom) && isNullOrFinite(asset.maxZoom);
}

export function isValidMapManifest(manifest: unknown): boolean {
  if (!isObject(manifest)) return false;
  if (
    !isNonEmptyText(manifest.id) ||
    !isNonEmptyText(manifest.sourceKey) ||
    !isNonEmptyText(manifest.displayName) ||
    !isNonEmptyText(manifest.coordinateTransformVersion)
  ) {
    return false;
  }
  const floors = manifest.floors;
  if (manifest.floorDataStatus === 'unknown') {
    return (
      manifest.sourceFloorCount === null && Array.isArray(floors) && floors.length === 0 && manifest.source === null
    );
  }
  if (manifest.sourceFloorCount === null || !Array.isArray(floors)) return false;
  if (manifest.floorDataStatus === 'single-floor' && manifest.sourceFloorCount !== 1) return false;
  if (floors.length !== manifest.sourceFloorCount) return false;
  const ids = new Set<string>();
  for (const floor of floors as unknown[]) {
    if (!isObject(floor) || !isNonEmptyText(floor.id) || !isNonEmptyText(floor.label) || ids.has(floor.id))
      return false;
    ids.add(floor.id);
  }
  return isValidMapSource(manifest.source, floors as Obj[]);
}

export function hasCompleteFloors(manifest: Obj): boolean {
  return (
    manifest.floorDataStatus !== 'unknown' &&
    manifest.sourceFloorCount !== null &&
    Array.isArray(manifest.floors) &&
    manifest.floors.length === manifest.sourceFloorCount
  );
}

interface Context {
  readonly manifests: ReadonlyMap<string, Obj>;
  readonly floorIds: ReadonlyMap<string, ReadonlySet<string>>;
  readonly evidence: readonly CoordinateEvidence[];
}

export function isValidCoordinate(ctx: Context, mapId: unknown, coordinate: unknown): boolean {
  if (!isText(mapId) || !ctx.manifests.has(mapId) || !isObject(coordinate)) return false;
  const { x, y, z } = coordinate;
  if (!isFiniteNumber(x) || !isFiniteNumber(y) || !isFiniteNumber(z)) return false;
  if (x < 0 || x > 100 || y < 0 || y > 100) return false;
  if (!has(coordinate, 'floorId')) return true;
  return isText(coordinate.floorId) && (ctx.floorIds.get(mapId)?.has(coordinate.floorId) ?? false);
}

export function hasValidPlacement(ctx: Context, kind: 'extract' | 'transit', id: unknown, point: Obj): boolean {
  if (!has(point, 'coordinateEvidence')) return isValidCoordinate(ctx, point.mapId, point.coordinate);
  if (point.coordinateEvidence !== 'source-outside-artwork') return false;
  const record = ctx.evidence.find((r) => r.kind === kind && r.runtimeId === id && r.mapId === point.mapId);
  const manifest = isText(point.mapId) ? ctx.manifests.get(point.mapId) : undefined;
  if (record === undefined || manifest === undefined) return false;
  const c = point.coordinate;
  if (!isObject(c) || !isFiniteNumber(c.x) || !isFiniteNumber(c.y) || !isFiniteNumber(c.z)) return false;
  if (c.x !== record.normalized.x || c.y !== record.normalized.y || c.z !== record.normalized.z) return false;
  if (has(c, 'floorId')) return false;
  if (!isValidModeList(point.modes) || !(point.modes as string[]).every((m) => record.modes.includes(m as never))) {
    return false;
  }
  const source = manifest.source as Obj;
  return (
    JSON.stringify(source.worldBounds) === JSON.stringify(record.worldBounds) &&
    source.rotationDegrees === record.rotationDegrees
  );
}

function validTasks(ctx: Context, tasks: unknown[]): boolean {
  const seen = new Set<string>();
  for (const task of tasks) {
    if (!isObject(task) || !isText(task.taskId) || !HEX24.test(task.taskId)) return false;
    const key = task.taskId.toLowerCase();
    if (seen.has(key)) return false;
    seen.add(key);
    if (!hasTexts(task.displayName)) return false;
    const refs = task.references;
    if (!isObject(refs) || !has(refs, 'wikiJaUrl')) return false;
    if (refs.wikiJaUrl !== null && !isHttpsUrlOnHost(refs.wikiJaUrl, wikiJaHost)) return false;
    if (!isHttpsUrlOnHost(refs.merrowdexUrl, merrowdexHost) || !isHttpsUrlOnHost(refs.wikiEnUrl, wikiEnHost))
      return false;
    if (!isValidModeList(task.modes) || !Array.isArray(task.locations)) return false;
    if (has(task, 'trader')) {
      const trader = task.trader;
      if (
        !isObject(trader) ||
        !isText(trader.traderId) ||
        !HEX24.test(trader.traderId) ||
        !hasTexts(trader.displayName)
      ) {
        return false;
      }
    }
    if (has(task, 'level')) {
      const level = task.level;
      if (!Number.isInteger(level) || (level as number) < 1 || (level as number) > 4) return false;
    }
    const taskModes = task.modes as string[];
    const locationIds = new Set<string>();
    for (const location of task.locations as unknown[]) {
      if (!isObject(location) || !isNonEmptyText(location.locationId) || locationIds.has(location.locationId))
        return false;
      locationIds.add(location.locationId);
      if (!isValidCoordinate(ctx, location.mapId, location.coordinate)) return false;
      if (!isText(location.objectiveLabel) || !isValidModeList(location.modes)) return false;
      if (!(location.modes as string[]).every((m) => taskModes.includes(m))) return false;
    }
  }
  return true;
}

function validSpawns(ctx: Context, spawns: unknown[], classificationVersion: number): boolean {
  const seen = new Set<string>();
  for (const spawn of spawns) {
    if (!isObject(spawn) || !isNonEmptyText(spawn.spawnId) || seen.has(spawn.spawnId)) return false;
    seen.add(spawn.spawnId);
    if (!isText(spawn.category) || !SPAWN_CATEGORY_SET.has(spawn.category)) return false;
    if (!isNonEmptyText(spawn.label) || !isValidCoordinate(ctx, spawn.mapId, spawn.coordinate)) return false;
    if (!isValidModeList(spawn.modes)) return false;
    const sniper = spawn.category === 'sniper-scav';
    if (has(spawn, 'evidenceStatus')) {
      if (!sniper || !isText(spawn.evidenceStatus) || !SPAWN_EVIDENCE_SET.has(spawn.evidenceStatus)) return false;
    } else if (sniper && classificationVersion >= 2) {
      return false;
    }
  }
  return true;
}

function validTransitFields(ctx: Context, t: unknown, seen: Set<string>): t is Obj {
  if (!isObject(t) || !isText(t.transitId) || !TRANSIT_ID.test(t.transitId) || seen.has(t.transitId)) return false;
  seen.add(t.transitId);
  return (
    isText(t.mapId) &&
    ctx.manifests.has(t.mapId) &&
    hasNonEmptyTexts(t.displayName) &&
    hasNonEmptyTexts(t.destinationName) &&
    hasValidCondition(t) &&
    isValidModeList(t.modes)
  );
}

function validTransits(ctx: Context, points: unknown[], unavailable: unknown[]): boolean {
  const seen = new Set<string>();
  for (const t of [...points, ...unavailable]) if (!validTransitFields(ctx, t, seen)) return false;
  for (const t of points as Obj[]) if (!hasValidPlacement(ctx, 'transit', t.transitId, t)) return false;
  for (const t of unavailable as Obj[]) {
    if (t.reason !== 'outside-reviewed-map-extent' || has(t, 'coordinate')) return false;
  }
  return true;
}

function validExtracts(ctx: Context, extracts: unknown[]): boolean {
  const seen = new Set<string>();
  for (const e of extracts) {
    if (!isObject(e) || !isNonEmptyText(e.extractId) || seen.has(e.extractId)) return false;
    seen.add(e.extractId);
    if (!isText(e.mapId) || !ctx.manifests.has(e.mapId)) return false;
    if (!isText(e.category) || !EXTRACT_CATEGORY_SET.has(e.category)) return false;
    if (!hasNonEmptyTexts(e.displayName) || !hasValidCondition(e)) return false;
    const refs = e.references;
    if (
      !isObject(refs) ||
      !isHttpsUrlOnHost(refs.wikiJaUrl, wikiJaHost) ||
      !isHttpsUrlOnHost(refs.wikiEnUrl, wikiEnHost)
    ) {
      return false;
    }
    if (!hasValidPlacement(ctx, 'extract', e.extractId, e) || !isValidModeList(e.modes)) return false;
  }
  return true;
}

function validUnavailableSpawnCounts(ctx: Context, value: unknown): boolean {
  if (!Array.isArray(value) || value.length > MAX_UNAVAILABLE_SPAWN_COUNTS) return false;
  const pairs = new Set<string>();
  for (const entry of value) {
    if (!isObject(entry) || !isText(entry.mapId) || !ctx.manifests.has(entry.mapId)) return false;
    if (!isText(entry.mode) || !MODE_SET.has(entry.mode)) return false;
    const count = entry.count;
    if (!Number.isSafeInteger(count) || (count as number) < 1 || (count as number) > 100000) return false;
    const pair = `${entry.mapId}\u0000${entry.mode}`;
    if (pairs.has(pair)) return false;
    pairs.add(pair);
  }
  return true;
}

function check(value: unknown, evidence: readonly CoordinateEvidence[]): boolean {
  if (!isObject(value)) return false;
  if (has(value, 'spawnClassificationVersion') && !isSafeIntegerAtLeast0(value.spawnClassificationVersion))
    return false;
  if (value.status !== 'available' && value.status !== 'unavailable') return false;
  if (!isText(value.revision) || !isText(value.mapDataRevision) || !isText(value.taskDataRevision)) return false;
  const manifestList = value.mapManifests;
  if (!Array.isArray(manifestList) || manifestList.length !== MAP_IDS.length) return false;
  if (!manifestList.every(isValidMapManifest)) return false;
  const { tasks, spawnPoints, extractPoints, transitPoints, unavailableTransits } = value;
  if (
    !Array.isArray(tasks) ||
    !Array.isArray(spawnPoints) ||
    !Array.isArray(extractPoints) ||
    !Array.isArray(transitPoints) ||
    !Array.isArray(unavailableTransits)
  ) {
    return false;
  }
  const manifests = new Map<string, Obj>();
  const floorIds = new Map<string, Set<string>>();
  for (const manifest of manifestList as Obj[]) {
    const id = manifest.id as string;
    if (!MAP_ID_SET.has(id) || manifests.has(id)) return false;
    manifests.set(id, manifest);
    floorIds.set(id, new Set((manifest.floors as Obj[]).map((f) => f.id as string)));
  }
  const ctx: Context = { manifests, floorIds, evidence };
  if (has(value, 'unavailableSpawnCounts') && !validUnavailableSpawnCounts(ctx, value.unavailableSpawnCounts))
    return false;
  if (value.status === 'available' && (!(manifestList as Obj[]).every(hasCompleteFloors) || tasks.length === 0)) {
    return false;
  }
  const classification = has(value, 'spawnClassificationVersion') ? (value.spawnClassificationVersion as number) : 0;
  return (
    validTasks(ctx, tasks) &&
    validSpawns(ctx, spawnPoints, classification) &&
    validTransits(ctx, transitPoints, unavailableTransits) &&
    validExtracts(ctx, extractPoints)
  );
}

/** Whether a parsed JSON value may come into force as a data index. */
export function isValidDataIndex(
  value: unknown,
  evidence: readonly CoordinateEvidence[] = coordinateEvidenceRecords,
): boolean {
  try {
    return check(value, evidence);
  } catch {
    // Only a non-JSON value (a throwing getter, a proxy) can get here; such a value is not an index.
    return false;
  }
}
