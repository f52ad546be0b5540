// Which map the workspace will show first, and its artwork, worked out at start from the stored preferences with
// the app's own rules (map choice, first floor, aerial share), before any of the app's code has loaded.
import { mapBoundsFor } from '../data/manifests';
import type { MapBounds, MapManifest, MapSource } from '../data/types';
import { defaultPreferences, normalizePreferences, type LocalPreferences } from '../preferences/preferences';
import { resolveAerialPercent, resolveMapLayer, type ResolvedMapLayer } from './mapLayers';
import { defaultPackagedArtwork } from './packagedArtwork';
import { fetchVerifiedSvgText } from './svgText';

export interface FirstMapPlan {
  readonly mapId: string;
  readonly mapName: string;
  readonly floorId: string;
  readonly source: MapSource;
  readonly bounds: MapBounds;
  /** The illustration of the first floor; only vector artwork is drawn before the app. */
  readonly layer: ResolvedMapLayer;
  /** The illustration's opacity under the stored aerial share. */
  readonly opacity: number;
}

/** The preferences as the app will read them; nothing is written back. */
export function storedPreferences(raw: string | null): LocalPreferences {
  if (raw === null) return defaultPreferences;
  try {
    return normalizePreferences(JSON.parse(raw));
  } catch {
    return defaultPreferences;
  }
}

/** The first map, or null when it shows no vector illustration (aerial only, tiles, no source). */
export function planFirstMap(raw: string | null, maps: readonly MapManifest[]): FirstMapPlan | null {
  const preferences = storedPreferences(raw);
  const manifest = maps.find((candidate) => candidate.id === preferences.selectedMapId) ?? maps[0];
  const source = manifest?.source;
  if (!source) return null;
  const { floorId, aerialPercent } = resolveAerialPercent(manifest, {}, null, preferences.defaultMapAerialPercent);
  if (aerialPercent >= 100) return null;
  const layer = resolveMapLayer(source, 'illustration', floorId, defaultPackagedArtwork);
  if (layer?.kind !== 'svg') return null;
  return {
    mapId: manifest.id,
    mapName: manifest.displayName,
    floorId,
    source,
    bounds: mapBoundsFor(manifest.id),
    layer,
    opacity: 1 - aerialPercent / 100,
  };
}

/** Starts loading the plan's artwork; the map view later asks the same shared cache for it. */
export function prefetchFirstArtwork(plan: FirstMapPlan | null): void {
  // A failure here is the map view's to report when it asks again.
  if (plan) fetchVerifiedSvgText(plan.layer.url, plan.layer.sourceSha256).catch(() => undefined);
}
