// The illustration and aerial overlays of a live map, blended by the aerial share, and their combined status. The
// illustration takes over the artwork drawn at start-up when it is the same layer.
import { useCallback, useEffect, useState } from 'react';
import type { SVGOverlay } from 'leaflet';
import type { MapBounds, MapSource } from '../data/types';
import type { MapLayerStatus, ResolvedMapLayer } from './mapLayers';
import { defaultPackagedArtwork } from './packagedArtwork';
import type { AdoptedOverlay } from './firstMap';
import type { MapInstance } from './useMapInstance';
import { useMapLayerOverlay } from './useMapLayerOverlay';

export interface MapOverlaysOptions {
  readonly live: MapInstance | null;
  readonly mapBounds: MapBounds;
  readonly mapSource: MapSource | null;
  readonly floorId: string;
  /** Whole number 0 to 100. */
  readonly aerialPercent: number;
}

export interface MapOverlays {
  /** Both overlays together; "loading" while there is no live map. */
  readonly status: MapLayerStatus;
  readonly aerialStatus: MapLayerStatus;
  /** Loads both overlays again. */
  readonly retry: () => void;
}

function showsLayer(first: AdoptedOverlay, layer: ResolvedMapLayer): boolean {
  return first.url === layer.url && first.layerId === layer.layerId;
}

function combineStatus(statuses: MapLayerStatus[]): MapLayerStatus {
  const active = statuses.filter((s) => s !== 'inactive');
  if (active.length === 0 || active.every((s) => s === 'loaded')) return 'loaded';
  if (active.includes('failed')) return 'failed';
  if (active.includes('unavailable')) return 'unavailable';
  return 'loading';
}

export function useMapOverlays(options: MapOverlaysOptions): MapOverlays {
  const { live, mapBounds, mapSource, floorId, aerialPercent } = options;
  const [retries, setRetries] = useState(0);

  const adoptStartOverlay = useCallback(
    (layer: ResolvedMapLayer): SVGOverlay | null => {
      const first = live?.takeStartOverlay() ?? null;
      if (!first) return null;
      if (showsLayer(first, layer)) return first.overlay;
      first.overlay.remove();
      return null;
    },
    [live],
  );
  const adoptsStartOverlay = useCallback(
    (layer: ResolvedMapLayer) => {
      const first = live?.startOverlay() ?? null;
      return first !== null && showsLayer(first, layer);
    },
    [live],
  );
  const illustrationStatus = useMapLayerOverlay({
    map: live?.map ?? null,
    L: live?.L ?? null,
    source: mapSource,
    bounds: mapBounds,
    floorId,
    style: 'illustration',
    opacity: 1 - aerialPercent / 100,
    retry: retries,
    packagedUrl: defaultPackagedArtwork,
    adopt: adoptStartOverlay,
    adopts: adoptsStartOverlay,
  });
  const aerialStatus = useMapLayerOverlay({
    map: live?.map ?? null,
    L: live?.L ?? null,
    source: mapSource,
    bounds: mapBounds,
    floorId,
    style: 'aerial',
    opacity: aerialPercent / 100,
    retry: retries,
    packagedUrl: defaultPackagedArtwork,
  });
  // Artwork from start-up that the illustration did not take (it is hidden now) goes.
  useEffect(() => {
    live?.takeStartOverlay()?.overlay.remove();
  }, [live]);

  const retry = useCallback(() => setRetries((n) => n + 1), []);
  return {
    status: live ? combineStatus([illustrationStatus, aerialStatus]) : 'loading',
    aerialStatus,
    retry,
  };
}
