// A small fixed map of the surroundings of one point: a second, non-interactive map instance
// with the most detailed artwork of the floor. It is rebuilt whole when its inputs change and
// torn down completely first, so repeated selections never leave instances behind.
import { useEffect, useRef, useState } from 'react';
import type { Map as LeafletMap } from 'leaflet';
import type { MapBounds, MapCoordinate, MapSource } from '../../data/types';
import { latLngBox, toLatLng } from '../coordinates';
import { loadLeaflet } from '../leafletLoader';
import { mapCrs } from '../mapCrs';
import { preferredDetailLayer } from '../mapLayers';
import { isHexColor } from '../markerStyle';
import { defaultPackagedArtwork } from '../packagedArtwork';
import { loadMapSvg } from '../svgArtwork';
import './miniMap.css';

export interface SelfPositionMiniMapProps {
  readonly mapBounds: MapBounds;
  readonly mapSource: MapSource | null;
  readonly floorId: string;
  readonly coordinate: Pick<MapCoordinate, 'x' | 'y'>;
  readonly markerColor: string;
  readonly directionDegrees?: number;
  readonly aerialLabel: string;
  readonly illustrationLabel: string;
  readonly unavailableLabel: string;
}

type Status = 'loading' | 'loaded' | 'failed';

const FAN_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 40" width="40" height="40" aria-hidden="true" focusable="false">' +
  '<path d="M20 20L12 3a18 18 0 0 1 16 0z" fill="currentColor" opacity="0.42"/></svg>';

export function SelfPositionMiniMap(props: SelfPositionMiniMapProps) {
  const { mapBounds, mapSource, floorId, coordinate, markerColor, directionDegrees } = props;
  const canvasRef = useRef<HTMLDivElement | null>(null);
  const detail = preferredDetailLayer(mapSource, floorId, defaultPackagedArtwork);
  const layer = detail?.layer ?? null;
  const [status, setStatus] = useState<Status>(layer ? 'loading' : 'failed');
  const { x, y } = coordinate;
  const layerKey = layer ? `${layer.kind}:${layer.url}:${layer.layerId}` : '';

  useEffect(() => {
    const element = canvasRef.current;
    if (!layer || !element) {
      setStatus('failed');
      return undefined;
    }
    setStatus('loading');
    let disposed = false;
    let map: LeafletMap | null = null;
    let resizeTimer: ReturnType<typeof setTimeout> | null = null;
    const fail = () => {
      if (!disposed) setStatus('failed');
    };

    loadLeaflet().then(async (L) => {
      if (disposed) return;
      try {
        const maxZoom = Math.max(8, (layer.maxZoom ?? 6) + 2);
        const created = L.map(element, {
          crs: mapCrs(L, mapSource),
          attributionControl: false,
          zoomControl: false,
          zoomAnimation: false,
          fadeAnimation: false,
          markerZoomAnimation: false,
          dragging: false,
          scrollWheelZoom: false,
          doubleClickZoom: false,
          boxZoom: false,
          keyboard: false,
          touchZoom: false,
          minZoom: -2,
          maxZoom,
        });
        map = created;
        const box = latLngBox(mapBounds);
        // The background sits below the tile pane, so tiles and vector artwork both cover it.
        const backgroundPane = created.createPane('detail-background');
        backgroundPane.style.zIndex = '150';
        L.rectangle(box, {
          pane: 'detail-background',
          color: '#60736a',
          weight: 1,
          opacity: 0.28,
          fillColor: '#17231f',
          fillOpacity: 0.72,
          interactive: false,
        }).addTo(created);

        if (layer.kind === 'svg') {
          const svg = await loadMapSvg(layer.url, layer.layerId, layer.defaultLayerId, layer.sourceSha256);
          if (disposed) return;
          L.svgOverlay(svg, box, { interactive: false }).addTo(created);
        } else {
          L.tileLayer(layer.url, {
            tileSize: layer.tileSize ?? 256,
            minZoom: -2,
            maxZoom,
            ...(layer.minZoom !== null ? { minNativeZoom: layer.minZoom } : {}),
            ...(layer.maxZoom !== null ? { maxNativeZoom: layer.maxZoom } : {}),
            bounds: box,
            noWrap: true,
          }).addTo(created);
        }

        const point = toLatLng({ x, y }, mapBounds);
        const color = isHexColor(markerColor) ? markerColor : '#9eae88';
        if (typeof directionDegrees === 'number' && Number.isFinite(directionDegrees)) {
          const body = document.createElement('div');
          body.className = 'self-position-body';
          body.style.color = color;
          const fan = document.createElement('div');
          fan.className = 'self-position-fan';
          fan.style.transform = `rotate(${directionDegrees}deg)`;
          fan.innerHTML = FAN_SVG;
          const core = document.createElement('div');
          core.className = 'self-position-core';
          body.append(fan, core);
          L.marker(point, {
            icon: L.divIcon({
              html: body,
              className: 'self-position-marker detail-self-position-marker',
              iconSize: [40, 40],
              iconAnchor: [20, 20],
            }),
            interactive: false,
            keyboard: false,
          }).addTo(created);
        } else {
          L.circleMarker(point, {
            radius: 6,
            color: '#f0f4ea',
            weight: 2,
            fillColor: color,
            fillOpacity: 1,
            interactive: false,
          }).addTo(created);
        }

        created.setView(point, Math.max(layer.minZoom ?? 1, layer.maxZoom ?? 6), { animate: false });
        resizeTimer = setTimeout(() => {
          resizeTimer = null;
          if (!disposed) created.invalidateSize({ animate: false });
        }, 0);
        if (!disposed) setStatus('loaded');
      } catch {
        fail();
      }
    }, fail);

    return () => {
      disposed = true;
      if (resizeTimer !== null) clearTimeout(resizeTimer);
      if (map) {
        map.stop();
        map.off();
        map.remove();
      }
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the instance is rebuilt only for these inputs; `layer` is named by its key
  }, [layerKey, x, y, directionDegrees, floorId, mapBounds, mapSource, markerColor]);

  const kindText = detail?.style === 'aerial' ? props.aerialLabel : props.illustrationLabel;
  const label = status === 'failed' ? props.unavailableLabel : kindText;
  return (
    <div
      className="detail-map-slot"
      data-floor-id={floorId}
      data-map-style={detail?.style ?? 'none'}
      aria-label={label}
      role="img"
    >
      <div ref={canvasRef} className="detail-map-canvas" />
      <span className="detail-map-kind">{label}</span>
    </div>
  );
}
