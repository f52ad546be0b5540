// Records of the game data index. One JSON shape serves the packaged index,
// the stored last-good copy and a downloaded index.

export const MAP_IDS = [
  'customs',
  'factory',
  'icebreaker',
  'woods',
  'shoreline',
  'interchange',
  'laboratory',
  'labyrinth',
  'reserve',
  'lighthouse',
  'streets-of-tarkov',
  'ground-zero',
  'terminal',
] as const;

export type MapId = (typeof MAP_IDS)[number];

export interface MapCatalogEntry {
  readonly id: MapId;
  readonly name: string;
}

/** Every map id with its English name, in interface order. */
export const mapCatalog: readonly MapCatalogEntry[] = [
  { id: 'customs', name: 'Customs' },
  { id: 'factory', name: 'Factory' },
  { id: 'icebreaker', name: 'Icebreaker' },
  { id: 'woods', name: 'Woods' },
  { id: 'shoreline', name: 'Shoreline' },
  { id: 'interchange', name: 'Interchange' },
  { id: 'laboratory', name: 'The Lab' },
  { id: 'labyrinth', name: 'The Labyrinth' },
  { id: 'reserve', name: 'Reserve' },
  { id: 'lighthouse', name: 'Lighthouse' },
  { id: 'streets-of-tarkov', name: 'Streets of Tarkov' },
  { id: 'ground-zero', name: 'Ground Zero' },
  { id: 'terminal', name: 'Terminal' },
];

/** Alias kept for callers that want the list under a plain name. */
export const maps = mapCatalog;

export const GAME_MODES = ['pvp-season', 'pve', 'pvp'] as const;
export type GameMode = (typeof GAME_MODES)[number];

export const SPAWN_CATEGORIES = ['scav', 'sniper-scav', 'boss', 'pmc'] as const;
export type SpawnCategory = (typeof SPAWN_CATEGORIES)[number];

export const SPAWN_EVIDENCE_STATUSES = ['source-corroborated', 'unverified'] as const;
export type SpawnEvidenceStatus = (typeof SPAWN_EVIDENCE_STATUSES)[number];

export const EXTRACT_CATEGORIES = ['pmc', 'scav', 'shared', 'co-op'] as const;
export type ExtractCategory = (typeof EXTRACT_CATEGORIES)[number];

export interface LocalizedText {
  readonly ja: string;
  readonly en: string;
}

/**
 * A map point in percent of the fixed map box. The height is carried but never drawn, and a point
 * from the Room may lack it.
 */
export interface MapCoordinate {
  readonly x: number;
  readonly y: number;
  readonly z?: number;
  readonly floorId?: string;
}

export interface MapBounds {
  readonly minX: number;
  readonly minY: number;
  readonly maxX: number;
  readonly maxY: number;
}

export type FloorDataStatus = 'available' | 'single-floor' | 'unknown';

export interface MapFloor {
  readonly id: string;
  readonly label: string;
}

/** Two corners [[x1, z1], [x2, z2]] in game-world X and Z. */
export type WorldBounds = readonly [readonly [number, number], readonly [number, number]];

/** [scaleX, offsetX, scaleY, offsetY] placing the rotated world box on the artwork plane. */
export type MapDisplayTransform = readonly [number, number, number, number];

export type MapAssetKind = 'svg' | 'tiles';

export interface MapLayer {
  readonly id: string;
  readonly label: string;
  readonly url: string;
  readonly bundledAssetKey: string | null;
  readonly sourceSha256: string | null;
  readonly aerialUrl: string | null;
}

export interface MapAsset {
  readonly kind: MapAssetKind;
  readonly defaultLayerId: string;
  readonly url: string | null;
  readonly tileFallback: string | null;
  readonly tileSize: number | null;
  readonly minZoom: number | null;
  readonly maxZoom: number | null;
  readonly layers: readonly MapLayer[];
}

export interface MapSource {
  readonly rotationDegrees: number;
  readonly worldBounds: WorldBounds;
  readonly displayTransform: MapDisplayTransform;
  readonly asset: MapAsset;
}

export interface MapManifest {
  readonly id: string;
  readonly sourceKey: string;
  readonly displayName: string;
  readonly floorDataStatus: FloorDataStatus;
  readonly sourceFloorCount: number | null;
  readonly floors: readonly MapFloor[];
  readonly coordinateTransformVersion: string;
  readonly source: MapSource | null;
}

export interface TaskReferences {
  readonly wikiJaUrl: string | null;
  readonly merrowdexUrl: string;
  readonly wikiEnUrl: string;
}

export interface TaskTrader {
  readonly traderId: string;
  readonly displayName: LocalizedText;
}

export interface TaskLocation {
  readonly locationId: string;
  readonly mapId: string;
  readonly coordinate: MapCoordinate;
  readonly objectiveLabel: string;
  readonly modes: readonly GameMode[];
}

export interface TaskDefinition {
  readonly taskId: string;
  readonly displayName: LocalizedText;
  readonly references: TaskReferences;
  readonly modes: readonly GameMode[];
  readonly trader?: TaskTrader;
  readonly level?: number;
  readonly locations: readonly TaskLocation[];
}

export interface SpawnPoint {
  readonly spawnId: string;
  readonly mapId: string;
  readonly category: SpawnCategory;
  readonly evidenceStatus?: SpawnEvidenceStatus;
  readonly coordinate: MapCoordinate;
  readonly label: string;
  readonly modes: readonly GameMode[];
}

export type CoordinateEvidenceMark = 'source-outside-artwork';

export interface ExtractReferences {
  readonly wikiJaUrl: string;
  readonly wikiEnUrl: string;
}

export interface ExtractPoint {
  readonly extractId: string;
  readonly mapId: string;
  readonly category: ExtractCategory;
  readonly coordinate: MapCoordinate;
  readonly coordinateEvidence?: CoordinateEvidenceMark;
  readonly displayName: LocalizedText;
  readonly condition: LocalizedText | null;
  readonly references: ExtractReferences;
  readonly modes: readonly GameMode[];
}

export interface TransitPoint {
  readonly transitId: string;
  readonly mapId: string;
  readonly displayName: LocalizedText;
  readonly destinationName: LocalizedText;
  readonly condition: LocalizedText | null;
  readonly coordinate: MapCoordinate;
  readonly coordinateEvidence?: CoordinateEvidenceMark;
  readonly modes: readonly GameMode[];
}

export interface UnavailableTransit {
  readonly transitId: string;
  readonly mapId: string;
  readonly displayName: LocalizedText;
  readonly destinationName: LocalizedText;
  readonly condition: LocalizedText | null;
  readonly modes: readonly GameMode[];
  readonly reason: 'outside-reviewed-map-extent';
}

export interface UnavailableSpawnCount {
  readonly mapId: string;
  readonly mode: GameMode;
  readonly count: number;
}

export interface CoordinateEvidence {
  readonly runtimeId: string;
  readonly kind: 'extract' | 'transit';
  readonly mapId: string;
  readonly sourceId: string;
  readonly sourcePosition: { readonly x: number; readonly y: number; readonly z: number };
  readonly normalized: { readonly x: number; readonly y: number; readonly z: number };
  readonly worldBounds: WorldBounds;
  readonly rotationDegrees: number;
  readonly modes: readonly GameMode[];
  readonly evidence: 'coordinate-outlier-audit.v1.json' | 'transit-coordinate-review.v1.json';
}

export type DataIndexAvailability = 'available' | 'unavailable';

export interface DataIndex {
  readonly revision: string;
  readonly mapDataRevision: string;
  readonly taskDataRevision: string;
  readonly status: DataIndexAvailability;
  readonly mapManifests: readonly MapManifest[];
  readonly tasks: readonly TaskDefinition[];
  readonly spawnPoints: readonly SpawnPoint[];
  readonly spawnClassificationVersion?: number;
  readonly unavailableSpawnCounts?: readonly UnavailableSpawnCount[];
  readonly extractPoints: readonly ExtractPoint[];
  readonly transitPoints: readonly TransitPoint[];
  readonly unavailableTransits: readonly UnavailableTransit[];
}

/** The revision pair that names a data set. */
export interface DataRevisionPair {
  readonly mapDataRevision: string;
  readonly taskDataRevision: string;
}

export interface ArtworkSource {
  readonly author: string;
  readonly authorUrl: string;
  readonly repository: string;
  readonly commit: string;
  readonly license: 'CC-BY-NC-SA-4.0';
  readonly licenseUrl: string;
  readonly files: Readonly<Record<string, string>>;
}

export interface AerialSource {
  readonly author: string;
  readonly authorUrl: string;
  readonly sourceName: string;
  readonly sourceUrl: string;
  readonly referenceImplementation: string;
  readonly deliveryBase: string;
  readonly license: 'CC-BY-NC-SA-4.0';
  readonly licenseUrl: string;
  readonly note: string;
}
