// The packaged source datasets as the application reads them. Provenance fields
// are kept in the files as given; only the typed fields below are read.
import spawnsJson from './packaged/spawns.json' with { type: 'json' };
import extractsJson from './packaged/extracts.json' with { type: 'json' };
import transitsJson from './packaged/transits.json' with { type: 'json' };
import taskCatalogJson from './packaged/task-catalog.json' with { type: 'json' };
import taskReferencesJson from './packaged/task-references.json' with { type: 'json' };
import { packagedMapSource, type PackagedMapSource } from './packagedMapSource.ts';
import type {
  ExtractPoint,
  GameMode,
  LocalizedText,
  MapCoordinate,
  SpawnCategory,
  SpawnEvidenceStatus,
  TransitPoint,
  UnavailableSpawnCount,
  UnavailableTransit,
} from './types';

export interface SpawnRow {
  readonly spawnId: string;
  readonly mapId: string;
  readonly category: SpawnCategory;
  readonly evidenceStatus?: SpawnEvidenceStatus;
  readonly coordinate: MapCoordinate;
  readonly label: string;
  readonly modes: readonly GameMode[];
  readonly sourceZoneName?: string;
}

export interface SpawnDataset {
  readonly classificationVersion: number;
  readonly unavailableSpawnCounts: readonly UnavailableSpawnCount[];
  readonly normalizedDigest: string;
  readonly recordCount: number;
  readonly mapManifestSourceSha256: string;
  readonly spawnPoints: readonly SpawnRow[];
}

export interface ExtractDataset {
  readonly normalizedDigest: string;
  readonly extractPoints: readonly ExtractPoint[];
}

export interface TransitDataset {
  readonly normalizedDigest: string;
  readonly transitPoints: readonly TransitPoint[];
  readonly unavailableTransits: readonly Omit<UnavailableTransit, 'reason'>[];
}

export interface CatalogLocationRow {
  readonly locationId: string;
  readonly mapId: string;
  readonly coordinate: MapCoordinate;
  readonly objectiveLabel: string;
  readonly modes: readonly GameMode[];
}

export interface CatalogTaskRow {
  readonly taskId: string;
  readonly displayName: LocalizedText;
  readonly modes: readonly GameMode[];
  readonly trader: { readonly traderId: string; readonly displayName: LocalizedText };
  readonly level?: number | null;
  readonly locations: readonly CatalogLocationRow[];
}

export interface TaskCatalogDataset {
  readonly normalizedDigest: string;
  readonly tasks: readonly CatalogTaskRow[];
}

export interface TaskReferenceRow {
  readonly taskId: string;
  readonly wikiJaUrl: string | null;
  readonly merrowdexUrl: string;
  readonly wikiEnUrl: string;
}

export interface TaskReferenceDataset {
  readonly normalizedDigest: string;
  readonly references: readonly TaskReferenceRow[];
}

export interface PackagedDatasets {
  readonly mapSource: PackagedMapSource;
  readonly spawns: SpawnDataset;
  readonly extracts: ExtractDataset;
  readonly transits: TransitDataset;
  readonly taskCatalog: TaskCatalogDataset;
  readonly taskReferences: TaskReferenceDataset;
}

export { packagedMapSource, type PackagedMapSource };
export { coordinateEvidenceRecords } from './coordinateEvidence.ts';

export const packagedDatasets: PackagedDatasets = {
  mapSource: packagedMapSource,
  spawns: spawnsJson as unknown as SpawnDataset,
  extracts: extractsJson as unknown as ExtractDataset,
  transits: transitsJson as unknown as TransitDataset,
  taskCatalog: taskCatalogJson as unknown as TaskCatalogDataset,
  taskReferences: taskReferencesJson,
};
