// Map manifest helpers: lookup, field-by-field copy and the placeholder set.
import {
  mapCatalog,
  type DataIndex,
  type MapBounds,
  type MapLayer,
  type MapManifest,
  type MapSource,
} from './types.ts';

const FIXED_MAP_BOUNDS: MapBounds = Object.freeze({ minX: 0, minY: 0, maxX: 100, maxY: 100 });

/** The one percent box that every map uses, whatever the id. */
export function mapBoundsFor(_mapId: string): MapBounds {
  return FIXED_MAP_BOUNDS;
}

/** The manifest with this id, else the index's first manifest. */
export function manifestForMap(index: DataIndex, mapId: string): MapManifest {
  return index.mapManifests.find((manifest) => manifest.id === mapId) ?? index.mapManifests[0];
}

function copyLayer(layer: MapLayer): MapLayer {
  return {
    id: layer.id,
    label: layer.label,
    url: layer.url,
    bundledAssetKey: layer.bundledAssetKey,
    sourceSha256: layer.sourceSha256,
    aerialUrl: layer.aerialUrl,
  };
}

function copySource(source: MapSource): MapSource {
  const [[x1, z1], [x2, z2]] = source.worldBounds;
  const [a, b, c, d] = source.displayTransform;
  const asset = source.asset;
  return {
    rotationDegrees: source.rotationDegrees,
    worldBounds: [
      [x1, z1],
      [x2, z2],
    ],
    displayTransform: [a, b, c, d],
    asset: {
      kind: asset.kind === 'tiles' ? 'tiles' : 'svg',
      defaultLayerId: asset.defaultLayerId,
      url: asset.url,
      tileFallback: asset.tileFallback,
      tileSize: asset.tileSize,
      minZoom: asset.minZoom,
      maxZoom: asset.maxZoom,
      layers: asset.layers.map(copyLayer),
    },
  };
}

/** A new manifest holding exactly the manifest fields, with the two enumerations normalised. */
export function copyMapManifest(manifest: MapManifest): MapManifest {
  return {
    id: manifest.id,
    sourceKey: manifest.sourceKey,
    displayName: manifest.displayName,
    floorDataStatus: manifest.floorDataStatus === 'available' ? 'available' : 'single-floor',
    sourceFloorCount: manifest.sourceFloorCount,
    floors: manifest.floors.map((floor) => ({ id: floor.id, label: floor.label })),
    coordinateTransformVersion: manifest.coordinateTransformVersion,
    source: manifest.source === null ? null : copySource(manifest.source),
  };
}

/** Thirteen placeholders for a reduced index whose map data is not known here. */
export const fallbackMapManifests: readonly MapManifest[] = Object.freeze(
  mapCatalog.map((entry) =>
    Object.freeze({
      id: entry.id,
      sourceKey: entry.id,
      displayName: entry.name,
      floorDataStatus: 'unknown' as const,
      sourceFloorCount: null,
      floors: Object.freeze([]),
      coordinateTransformVersion: 'unresolved',
      source: null,
    }),
  ),
);
