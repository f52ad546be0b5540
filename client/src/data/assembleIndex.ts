// Assembly of the packaged index from the packaged datasets: pure, so the build and the development server share it.
import { copyMapManifest } from './manifests.ts';
import type { PackagedDatasets } from './packagedDatasets';
import { BUNDLED_INDEX_INVALID_ERROR } from './packagedIndexRecord.ts';
import type {
  DataIndex,
  DataRevisionPair,
  ExtractPoint,
  SpawnPoint,
  TaskDefinition,
  TransitPoint,
  UnavailableTransit,
} from './types';
import { isValidDataIndex } from './validator.ts';

export { BUNDLED_INDEX_INVALID_ERROR };

export const MISSING_REFERENCES_ERROR = 'Missing verified Task references for';

/** First eight hexadecimal digits of a dataset digest, without any "sha256:" prefix. */
function short(digest: string): string {
  return digest.replace(/^sha256:/, '').slice(0, 8);
}

export function packagedRevisions(datasets: PackagedDatasets): DataRevisionPair {
  const m = short(datasets.mapSource.sourceSha256);
  const a = short(datasets.mapSource.svgMapNormalizedDigest);
  const s = short(datasets.spawns.normalizedDigest);
  const e = short(datasets.extracts.normalizedDigest);
  const t = short(datasets.transits.normalizedDigest);
  const c = short(datasets.taskCatalog.normalizedDigest);
  const r = short(datasets.taskReferences.normalizedDigest);
  return {
    mapDataRevision: `private-alpha-v0.1.0-${m}-art-${a}-spawn-${s}-extract-${e}-transit-${t}`,
    taskDataRevision: `v0.9.3-task-catalog-${c}-refs-${r}`,
  };
}

function assembleTasks(datasets: PackagedDatasets): TaskDefinition[] {
  const references = new Map(datasets.taskReferences.references.map((row) => [row.taskId, row]));
  return datasets.taskCatalog.tasks.map((row) => {
    const ref = references.get(row.taskId);
    if (ref === undefined) throw new Error(`${MISSING_REFERENCES_ERROR} ${row.taskId}`);
    const task: TaskDefinition = {
      taskId: row.taskId,
      displayName: { ja: row.displayName.ja, en: row.displayName.en },
      references: { wikiJaUrl: ref.wikiJaUrl, merrowdexUrl: ref.merrowdexUrl, wikiEnUrl: ref.wikiEnUrl },
      modes: row.modes,
      trader: {
        traderId: row.trader.traderId,
        displayName: { ja: row.trader.displayName.ja, en: row.trader.displayName.en },
      },
      ...(typeof row.level === 'number' ? { level: row.level } : {}),
      locations: row.locations.map((location) => ({
        locationId: location.locationId,
        mapId: location.mapId,
        coordinate: { x: location.coordinate.x, y: location.coordinate.y, z: location.coordinate.z },
        objectiveLabel: location.objectiveLabel,
        modes: location.modes,
      })),
    };
    return task;
  });
}

function assembleSpawns(datasets: PackagedDatasets): SpawnPoint[] {
  return datasets.spawns.spawnPoints.map((row) => ({
    spawnId: row.spawnId,
    mapId: row.mapId,
    category: row.category,
    ...(Object.prototype.hasOwnProperty.call(row, 'evidenceStatus') ? { evidenceStatus: row.evidenceStatus } : {}),
    coordinate: { x: row.coordinate.x, y: row.coordinate.y, z: row.coordinate.z },
    label: row.label,
    modes: row.modes,
  }));
}

function assembleExtracts(datasets: PackagedDatasets): ExtractPoint[] {
  return datasets.extracts.extractPoints.map((row) => ({
    extractId: row.extractId,
    mapId: row.mapId,
    category: row.category,
    coordinate: { x: row.coordinate.x, y: row.coordinate.y, z: row.coordinate.z },
    ...(Object.prototype.hasOwnProperty.call(row, 'coordinateEvidence')
      ? { coordinateEvidence: row.coordinateEvidence }
      : {}),
    displayName: { ja: row.displayName.ja, en: row.displayName.en },
    condition: row.condition ? { ja: row.condition.ja, en: row.condition.en } : null,
    references: { wikiJaUrl: row.references.wikiJaUrl, wikiEnUrl: row.references.wikiEnUrl },
    modes: row.modes,
  }));
}

/** Builds and validates the packaged index; throws the start-up failure texts. */
export function assemblePackagedIndex(datasets: PackagedDatasets): DataIndex {
  const mapManifests = datasets.mapSource.maps.map(copyMapManifest);
  const tasks = assembleTasks(datasets);
  const spawnPoints = assembleSpawns(datasets);
  const extractPoints = assembleExtracts(datasets);
  const transitPoints: TransitPoint[] = datasets.transits.transitPoints.map((row) => ({ ...row }));
  const unavailableTransits: UnavailableTransit[] = datasets.transits.unavailableTransits.map((row) => ({
    transitId: row.transitId,
    mapId: row.mapId,
    displayName: row.displayName,
    destinationName: row.destinationName,
    condition: row.condition,
    modes: row.modes,
    reason: 'outside-reviewed-map-extent',
  }));
  const revisions = packagedRevisions(datasets);
  const index: DataIndex = {
    revision: `${revisions.mapDataRevision}/${revisions.taskDataRevision}`,
    mapDataRevision: revisions.mapDataRevision,
    taskDataRevision: revisions.taskDataRevision,
    status: 'available',
    mapManifests,
    tasks,
    spawnPoints,
    spawnClassificationVersion: datasets.spawns.classificationVersion,
    unavailableSpawnCounts: datasets.spawns.unavailableSpawnCounts.map((row) => ({ ...row })),
    extractPoints,
    transitPoints,
    unavailableTransits,
  };
  // Not frozen here: installing it freezes it.
  if (!isValidDataIndex(index)) throw new Error(BUNDLED_INDEX_INVALID_ERROR);
  return index;
}
