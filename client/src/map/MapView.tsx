// The main map: the frame around the Leaflet map and the adapters that keep the map in step with the inputs, one
// per kind of thing on it: the instance, its view, the overlays, the drawing tools, the strokes and the markers. It
// owns no application data; every action leaves as a callback.
import { useCallback, useRef } from 'react';
import type { ExtractPoint, MapBounds, MapSource, SpawnPoint, TransitPoint } from '../data/types';
import { defaultMarkerAppearance, type MarkerAppearance } from '../preferences/markerAppearance';
import type { LabelSettings } from '../preferences/preferences';
import type { MarkerClickHandlers } from './mapInteraction';
import type {
  Language,
  ManualPin,
  MapPoint,
  MapStyle,
  MapTool,
  SelfPositionView,
  Stroke,
  TaskMarker,
} from './mapTypes';
import { useMapTools } from './tools/useMapTools';
import { useMapInstance } from './useMapInstance';
import { useMapMarkers } from './useMapMarkers';
import { useMapOverlays } from './useMapOverlays';
import { useMapStrokes } from './useMapStrokes';
import { useMapViewport } from './useMapViewport';
import './mapView.css';

/** The view's fixed texts: the status overlay's and the accessible names of the view buttons. */
export interface MapViewText {
  readonly loading: string;
  readonly unavailable: string;
  readonly aerialUnavailable: string;
  readonly retry: string;
  readonly zoomIn: string;
  readonly zoomOut: string;
  readonly fit: string;
}

export interface MapViewProps extends MarkerClickHandlers {
  mapId: string;
  mapName: string;
  mapBounds: MapBounds;
  mapSource: MapSource | null;
  style: MapStyle;
  aerialPercent?: number;
  floorId: string;
  pins?: readonly ManualPin[];
  strokes?: readonly Stroke[];
  selfPositions?: readonly SelfPositionView[];
  taskMarkers?: readonly TaskMarker[];
  spawnPoints?: readonly SpawnPoint[];
  extractPoints?: readonly ExtractPoint[];
  transitPoints?: readonly TransitPoint[];
  selectionId?: string | null;
  ripplePinIds?: ReadonlySet<string>;
  armedTool?: MapTool | null;
  userColor: string;
  markerAppearance?: MarkerAppearance;
  language: Language;
  showPinOwner: boolean;
  showPinTime: boolean;
  /** Font size and maximum length per label kind; a fresh record with the same values redraws nothing. */
  labels: LabelSettings;
  text: MapViewText;
  fitVersion?: number;
  focusCoordinate?: MapPoint | null;
  focusVersion?: number;
  onCreatePin?: (point: MapPoint, type: string) => void;
  onCreateStroke?: (points: MapPoint[]) => void;
  onRangeDelete?: (start: MapPoint, end: MapPoint) => void;
  onDeleteStroke?: (strokeId: string) => void;
  onTouchSelect?: () => void;
}

const EMPTY: readonly never[] = Object.freeze([]);
const EMPTY_SET: ReadonlySet<string> = new Set();

export function MapView(props: MapViewProps) {
  const { mapId, mapName, mapBounds, mapSource, style, floorId, userColor, text } = props;
  const aerialPercent = Math.max(0, Math.min(100, Math.round(props.aerialPercent ?? (style === 'aerial' ? 100 : 0))));
  const pins = props.pins ?? EMPTY;
  const strokes = props.strokes ?? EMPTY;
  const appearance = props.markerAppearance ?? defaultMarkerAppearance;
  const armedTool = props.armedTool ?? null;
  // Callbacks are looked up when the map calls them, so the newest answer.
  const propsRef = useRef(props);
  propsRef.current = props;

  const { slotRef, live } = useMapInstance({ mapId, mapName, mapBounds, mapSource, floorId, aerialPercent });
  const viewport = useMapViewport({
    live,
    mapBounds,
    mapSource,
    floorId,
    armedTool,
    fitVersion: props.fitVersion,
    focusCoordinate: props.focusCoordinate,
    focusVersion: props.focusVersion,
  });
  const overlays = useMapOverlays({ live, mapBounds, mapSource, floorId, aerialPercent });

  // Drawing tools and gestures; the pins inside a running range drag are drawn as targets.
  const { fit } = viewport;
  const fitFromTools = useCallback(() => fit('button'), [fit]);
  const rangeTargetPinIds = useMapTools({
    live,
    mapBounds,
    mapSource,
    floorId,
    armedTool,
    userColor,
    appearance,
    pins,
    strokes,
    fit: fitFromTools,
    callbacks: propsRef,
  });

  useMapStrokes({ live, strokes, userColor, deleting: armedTool === 'delete', callbacks: propsRef });
  useMapMarkers({
    live,
    isProgrammatic: viewport.isProgrammatic,
    mapBounds,
    floorId,
    pins,
    selfPositions: props.selfPositions ?? EMPTY,
    taskMarkers: props.taskMarkers ?? EMPTY,
    spawnPoints: props.spawnPoints ?? EMPTY,
    extractPoints: props.extractPoints ?? EMPTY,
    transitPoints: props.transitPoints ?? EMPTY,
    selectionId: props.selectionId ?? null,
    ripplePinIds: props.ripplePinIds ?? EMPTY_SET,
    rangeTargetPinIds,
    appearance,
    userColor,
    language: props.language,
    showPinOwner: props.showPinOwner,
    showPinTime: props.showPinTime,
    labels: props.labels,
    artworkLoading: overlays.status === 'loading',
    callbacks: propsRef,
  });

  const { status, aerialStatus } = overlays;
  const statusText =
    status === 'loading'
      ? text.loading
      : aerialPercent > 0 && (aerialStatus === 'failed' || aerialStatus === 'unavailable')
        ? text.aerialUnavailable
        : text.unavailable;

  return (
    <div
      className={`map-view map-style-${style}`}
      data-map-id={mapId}
      data-aerial-percent={aerialPercent}
      data-floor-id={floorId}
      data-armed-tool={armedTool ?? 'none'}
      data-map-status={status}
    >
      <div ref={slotRef} className="map-view-slot" />
      {status !== 'loaded' && (
        <div className="map-status-overlay" role="status" aria-live="polite">
          <div className="map-status-title">{mapName}</div>
          <div className="map-status-text">{statusText}</div>
          {status === 'failed' && (
            <button type="button" className="map-status-retry" onClick={overlays.retry}>
              {text.retry}
            </button>
          )}
        </div>
      )}
      <div className="map-view-controls" role="group" aria-label="Map controls">
        <button type="button" aria-label={text.zoomIn} title={text.zoomIn} onClick={() => viewport.zoomBy(1)}>
          +
        </button>
        <button type="button" aria-label={text.fit} title={text.fit} onClick={() => fit('button')}>
          ⌗
        </button>
        <button type="button" aria-label={text.zoomOut} title={text.zoomOut} onClick={() => viewport.zoomBy(-1)}>
          −
        </button>
      </div>
    </div>
  );
}
