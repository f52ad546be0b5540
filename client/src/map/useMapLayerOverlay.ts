// Mounts one illustration or aerial overlay on the map and reports its load status.
import { useEffect, useRef, useState } from 'react';
import type { Map as LeafletMap, Layer } from 'leaflet';
import type { MapBounds, MapSource } from '../data/types';
import { latLngBox } from './coordinates';
import type { LeafletModule } from './leafletLoader';
import { resolveMapLayer, type MapLayerStatus, type ResolvedMapLayer } from './mapLayers';
import type { MapStyle } from './mapTypes';
import type { PackagedArtworkLookup } from './packagedArtwork';
import { loadMapSvg } from './svgArtwork';

export const OVERLAY_TIMEOUT_MS = 12_000;

export interface OverlayOptions {
  readonly map: LeafletMap | null;
  readonly L: LeafletModule | null;
  readonly source: MapSource | null | undefined;
  readonly bounds: MapBounds;
  readonly floorId: string;
  readonly style: MapStyle;
  readonly opacity: number;
  readonly retry: number;
  readonly packagedUrl: PackagedArtworkLookup;
  /** Vector artwork already on this map for the layer (drawn at start), taken in place of loading it again. */
  readonly adopt?: (layer: ResolvedMapLayer) => (Layer & { setOpacity(o: number): unknown }) | null;
  /** Whether `adopt` would take artwork for the layer, asked without taking it. */
  readonly adopts?: (layer: ResolvedMapLayer) => boolean;
}

/** A status and the overlay inputs it was reported for. */
interface Reported {
  readonly inputs: readonly unknown[];
  readonly status: MapLayerStatus;
}

const sameInputs = (a: readonly unknown[], b: readonly unknown[]) =>
  a.length === b.length && a.every((value, i) => Object.is(value, b[i]));

export function useMapLayerOverlay(options: OverlayOptions): MapLayerStatus {
  const { map, L, source, bounds, floorId, style, opacity, retry, packagedUrl } = options;
  const adoptRef = useRef(options.adopt);
  adoptRef.current = options.adopt;
  const [reported, setReported] = useState<Reported>({ inputs: [], status: 'inactive' });
  const layerRef = useRef<(Layer & { setOpacity(o: number): unknown }) | null>(null);
  const opacityRef = useRef(opacity);
  opacityRef.current = opacity;
  const visible = opacity > 0;

  // Opacity alone never reloads the artwork.
  useEffect(() => {
    layerRef.current?.setOpacity(opacity);
  }, [opacity]);

  useEffect(() => {
    const inputs = [map, L, source, bounds, floorId, style, visible, retry, packagedUrl];
    const setStatus = (status: MapLayerStatus) =>
      setReported((last) => (last.status === status && sameInputs(last.inputs, inputs) ? last : { inputs, status }));
    if (!map || !L || !visible) {
      setStatus('inactive');
      return undefined;
    }
    const layer = resolveMapLayer(source, style, floorId, packagedUrl);
    if (!layer) {
      setStatus('unavailable');
      return undefined;
    }
    const adopted = layer.kind === 'svg' ? (adoptRef.current?.(layer) ?? null) : null;
    if (adopted) {
      adopted.setOpacity(opacityRef.current);
      layerRef.current = adopted;
      setStatus('loaded');
      return () => {
        adopted.remove();
        adopted.off();
        if (layerRef.current === adopted) layerRef.current = null;
      };
    }
    let cancelled = false;
    let tileArrived = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const report = (next: MapLayerStatus) => {
      if (cancelled) return;
      if (next === 'failed' && tileArrived) return;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      setStatus(next);
    };
    setStatus('loading');
    timer = setTimeout(() => {
      timer = null;
      if (!cancelled && !tileArrived) setStatus('failed');
    }, OVERLAY_TIMEOUT_MS);
    const pane = style === 'aerial' ? 'eft-map-aerial' : 'eft-map-asset';
    const box = latLngBox(bounds);
    let mounted: (Layer & { setOpacity(o: number): unknown }) | null = null;

    if (layer.kind === 'svg') {
      loadMapSvg(layer.url, layer.layerId, layer.defaultLayerId, layer.sourceSha256).then(
        (svg) => {
          if (cancelled) return;
          mounted = L.svgOverlay(svg, box, { pane, interactive: false, opacity: opacityRef.current });
          mounted.addTo(map);
          layerRef.current = mounted;
          report('loaded');
        },
        () => report('failed'),
      );
    } else {
      const tiles = L.tileLayer(layer.url, {
        pane,
        tileSize: layer.tileSize ?? 256,
        minZoom: -2,
        maxZoom: Math.max(8, (layer.maxZoom ?? 6) + 2),
        ...(layer.minZoom !== null ? { minNativeZoom: layer.minZoom } : {}),
        ...(layer.maxZoom !== null ? { maxNativeZoom: layer.maxZoom } : {}),
        bounds: box,
        noWrap: true,
        opacity: opacityRef.current,
      });
      tiles.on('tileload', () => {
        tileArrived = true;
        report('loaded');
      });
      tiles.on('load', () => {
        if (!tileArrived) report('failed');
      });
      mounted = tiles;
      tiles.addTo(map);
      layerRef.current = tiles;
    }

    return () => {
      cancelled = true;
      if (timer !== null) clearTimeout(timer);
      if (mounted) {
        // Remove first: Leaflet unhooks the layer's map events from its own "remove" listener.
        mounted.remove();
        mounted.off();
        if (layerRef.current === mounted) layerRef.current = null;
      }
    };
  }, [map, L, source, bounds, floorId, style, visible, retry, packagedUrl]);

  if (sameInputs(reported.inputs, [map, L, source, bounds, floorId, style, visible, retry, packagedUrl]))
    return reported.status;
  // Until the effect has run for new inputs, the last layer's status is not this one's: report what the effect will
  // start from, so a new map never reads as loaded before its artwork is in.
  if (!map || !L || !visible) return 'inactive';
  const layer = resolveMapLayer(source, style, floorId, packagedUrl);
  if (!layer) return 'unavailable';
  return layer.kind === 'svg' && options.adopts?.(layer) ? 'loaded' : 'loading';
}
