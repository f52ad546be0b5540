// Which artwork a floor uses, and the floor and blend rule of the root component.
import { servedMapAssetUrl } from '../data/hosts';
import type { MapManifest, MapSource } from '../data/types';
import type { MapStyle } from './mapTypes';
import { noPackagedArtwork, type PackagedArtworkLookup } from './packagedArtwork';

export type MapLayerStatus = 'inactive' | 'unavailable' | 'loading' | 'loaded' | 'failed';

export interface ResolvedMapLayer {
  readonly kind: 'svg' | 'tiles';
  readonly url: string;
  readonly sourceSha256: string | null;
  readonly layerId: string;
  readonly defaultLayerId: string;
  readonly tileSize: number | null;
  readonly minZoom: number | null;
  readonly maxZoom: number | null;
}

export function resolveMapLayer(
  source: MapSource | null | undefined,
  style: MapStyle,
  floorId: string,
  packagedUrl: PackagedArtworkLookup = noPackagedArtwork,
): ResolvedMapLayer | null {
  if (!source) return null;
  const asset = source.asset;
  const layer = asset.layers.find((l) => l.id === floorId) ?? asset.layers.find((l) => l.id === asset.defaultLayerId);
  let url: string | null;
  if (style === 'aerial') url = layer?.aerialUrl ?? null;
  else url = (layer && packagedUrl(layer.bundledAssetKey, layer.sourceSha256)) || layer?.url || asset.url || null;
  if (!url) return null;
  const kind = style === 'aerial' ? 'tiles' : asset.kind;
  return {
    kind,
    url: servedMapAssetUrl(url),
    sourceSha256: kind === 'svg' ? (layer?.sourceSha256 ?? null) : null,
    layerId: layer?.id ?? asset.defaultLayerId,
    defaultLayerId: asset.defaultLayerId,
    tileSize: asset.tileSize,
    minZoom: asset.minZoom,
    maxZoom: asset.maxZoom,
  };
}

/** The most detailed picture of a floor: aerial imagery when there is any. */
export function preferredDetailLayer(
  source: MapSource | null | undefined,
  floorId: string,
  packagedUrl: PackagedArtworkLookup = noPackagedArtwork,
): { style: MapStyle; layer: ResolvedMapLayer } | null {
  const aerial = resolveMapLayer(source, 'aerial', floorId, packagedUrl);
  if (aerial) return { style: 'aerial', layer: aerial };
  const illustration = resolveMapLayer(source, 'illustration', floorId, packagedUrl);
  return illustration ? { style: 'illustration', layer: illustration } : null;
}

export interface AerialChoice {
  readonly scope: string;
  readonly aerialPercent: number;
}

export interface AerialResolution {
  readonly floorId: string;
  readonly aerialAvailable: boolean;
  readonly blendAvailable: boolean;
  readonly scope: string;
  readonly aerialPercent: number;
  readonly style: MapStyle;
}

export function resolveAerialPercent(
  manifest: MapManifest,
  floorByMap: Readonly<Record<string, string>>,
  aerialChoice: AerialChoice | null,
  defaultMapAerialPercent: number,
): AerialResolution {
  const floorId = floorByMap[manifest.id] ?? manifest.floors[0]?.id ?? '';
  const aerialAvailable = resolveMapLayer(manifest.source, 'aerial', floorId) !== null;
  const blendAvailable = aerialAvailable && floorId === manifest.source?.asset.defaultLayerId;
  const scope = `${manifest.id}:${floorId}:${defaultMapAerialPercent}`;
  let candidate: number;
  if (aerialChoice && aerialChoice.scope === scope) candidate = aerialChoice.aerialPercent;
  else if (blendAvailable) candidate = defaultMapAerialPercent;
  else if (aerialChoice && aerialChoice.scope.startsWith(`${manifest.id}:`) && aerialChoice.aerialPercent === 100)
    candidate = 100;
  else candidate = 0;
  const aerialPercent = aerialAvailable && (blendAvailable || candidate === 100) ? candidate : 0;
  return {
    floorId,
    aerialAvailable,
    blendAvailable,
    scope,
    aerialPercent,
    style: aerialPercent === 100 ? 'aerial' : 'illustration',
  };
}

/** The remembered choice after a render: replaced only when the scope moved on. */
export function nextAerialChoice(current: AerialChoice | null, resolution: AerialResolution): AerialChoice | null {
  if (current && current.scope === resolution.scope) return current;
  return { scope: resolution.scope, aerialPercent: resolution.aerialPercent };
}
