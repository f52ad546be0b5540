// The main map: one Leaflet instance per map id, the illustration and aerial
// overlays, every marker and stroke, and the relabel that groups close labels.
// It owns no application data; every action leaves as a callback.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { Canvas, LayerGroup, Map as LeafletMap, Rectangle, SVGOverlay } from 'leaflet';
import type { ExtractPoint, MapBounds, MapSource, SpawnPoint, TransitPoint } from '../data/types';
import { defaultMarkerAppearance, type MarkerAppearance } from '../preferences/markerAppearance';
import { toLatLng } from './coordinates';
import { takeFirstMap, type AdoptedOverlay } from './firstMap';
import { LabelClusterer } from './labelClusters';
import { loadLeaflet, type LeafletModule } from './leafletLoader';
import { resolveMapLayer, type MapLayerStatus, type ResolvedMapLayer } from './mapLayers';
import { addBackgroundBox, applyMinZoom as applyMinZoomTo, createLeafletMap, fitMapBox } from './mapInstance';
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
import { buildMarkerSpecs, MarkerSpecMemo, refreshAges } from './markerElements';
import { maxZoomForLayer, routeMarkerClick, type MarkerClickHandlers } from './mapInteraction';
import { clusterEntries, MarkerPass, type BuiltMarker } from './markerLayer';
import { yieldTask } from './yieldTask';
import { drawStrokes, strokeRenderer } from './strokeLayer';
import { createStrokeWorkerLayer, type StrokeWorkerLayer } from './strokeWorkerLayer';
import { defaultPackagedArtwork } from './packagedArtwork';
import { useMapLayerOverlay } from './useMapLayerOverlay';
import { useMapTools } from './tools/useMapTools';
import './mapView.css';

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
  selfPositionLabelFont: number;
  selfPositionLabelMaxLength: number;
  pinLabelFont: number;
  pinLabelMaxLength: number;
  extractLabelFont: number;
  extractLabelMaxLength: number;
  taskLabelFont: number;
  taskLabelMaxLength: number;
  loadingLabel: string;
  unavailableLabel: string;
  aerialUnavailableLabel: string;
  retryLabel: string;
  zoomInLabel: string;
  zoomOutLabel: string;
  fitLabel: string;
  fitVersion?: number;
  focusCoordinate?: MapPoint | null;
  focusVersion?: number;
  onCreatePin?: (point: MapPoint, type: string) => void;
  onCreateStroke?: (points: MapPoint[]) => void;
  onRangeDelete?: (start: MapPoint, end: MapPoint) => void;
  onDeleteStroke?: (strokeId: string) => void;
  onTouchSelect?: () => void;
}

interface Instance {
  readonly map: LeafletMap;
  readonly L: LeafletModule;
  readonly mapId: string;
  readonly group: LayerGroup;
  readonly strokes: Canvas;
  /** Null where the page cannot hand a canvas to a worker. */
  readonly strokeWorker: StrokeWorkerLayer | null;
  /** The specs of this map's points, kept while their inputs stay the same. */
  readonly specMemo: MarkerSpecMemo;
  /** The map drawn at start-up, which the view took over: the workspace is still coming up around it. */
  readonly adopted: boolean;
  readonly detach: () => void;
}

interface ViewRecord {
  readonly mapId: string;
  readonly style: 'illustration';
  readonly floorId: string;
}

interface SavedView {
  readonly center: [number, number];
  readonly zoom: number;
  readonly expiresAt: number;
}

const EMPTY: readonly never[] = Object.freeze([]);
const EMPTY_SET: ReadonlySet<string> = new Set();
const RELABEL_DELAY_MS = 180;
const SAVED_VIEW_MS = 1000;
const SAVED_VIEW_LAST_MS = 350;
/** How long one slice of a sliced marker pass may run before the page gets its turn. */
const MARKER_SLICE_MS = 8;

function combineStatus(statuses: MapLayerStatus[]): MapLayerStatus {
  const active = statuses.filter((s) => s !== 'inactive');
  if (active.length === 0 || active.every((s) => s === 'loaded')) return 'loaded';
  if (active.includes('failed')) return 'failed';
  if (active.includes('unavailable')) return 'unavailable';
  return 'loading';
}

export function MapView(props: MapViewProps) {
  const { mapId, mapName, mapBounds, mapSource, style, floorId, language, showPinOwner, showPinTime, userColor } =
    props;
  const aerialPercent = Math.max(0, Math.min(100, Math.round(props.aerialPercent ?? (style === 'aerial' ? 100 : 0))));
  const pins = props.pins ?? EMPTY;
  const strokes = props.strokes ?? EMPTY;
  const selfPositions = props.selfPositions ?? EMPTY;
  const taskMarkers = props.taskMarkers ?? EMPTY;
  const spawnPoints = props.spawnPoints ?? EMPTY;
  const extractPoints = props.extractPoints ?? EMPTY;
  const transitPoints = props.transitPoints ?? EMPTY;
  const ripplePinIds = props.ripplePinIds ?? EMPTY_SET;
  const appearance = props.markerAppearance ?? defaultMarkerAppearance;
  const armedTool = props.armedTool ?? null;
  const selectionId = props.selectionId ?? null;

  // The Leaflet container is made (or adopted from start-up) inside this slot, outside React's own nodes.
  const slotRef = useRef<HTMLDivElement | null>(null);
  const elementRef = useRef<HTMLDivElement | null>(null);
  const firstOverlayRef = useRef<AdoptedOverlay | null>(null);
  const [instance, setInstance] = useState<Instance | null>(null);
  const [retry, setRetry] = useState(0);
  // A stroke worker that died leaves the page drawing strokes itself.
  const [strokeWorkerFailed, setStrokeWorkerFailed] = useState(false);
  const propsRef = useRef(props);
  propsRef.current = props;

  // Per-instance view state; cleared on tear-down.
  const viewRecordRef = useRef<ViewRecord | null>(null);
  const savedViewRef = useRef<SavedView | null>(null);
  const programmaticRef = useRef(false);
  const userMovedRef = useRef(false);
  const userZoomRef = useRef(false);
  const timersRef = useRef(new Set<ReturnType<typeof setTimeout>>());
  const framesRef = useRef(new Set<number>());
  const relabelTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null);
  const relabelFrameRef = useRef<number | null>(null);
  const clustererRef = useRef(new LabelClusterer());
  const builtRef = useRef<BuiltMarker[]>([]);
  const backgroundRef = useRef<Rectangle | null>(null);

  const later = useCallback((fn: () => void, ms: number) => {
    const timer = setTimeout(() => {
      timersRef.current.delete(timer);
      fn();
    }, ms);
    timersRef.current.add(timer);
    return timer;
  }, []);
  const nextFrame = useCallback((fn: () => void) => {
    const frame = requestAnimationFrame(() => {
      framesRef.current.delete(frame);
      fn();
    });
    framesRef.current.add(frame);
    return frame;
  }, []);

  const markProgrammatic = useCallback(() => {
    programmaticRef.current = true;
    later(() => {
      programmaticRef.current = false;
    }, 0);
  }, [later]);

  const instanceRef = useRef<Instance | null>(null);
  instanceRef.current = instance;

  const relabel = useCallback((animate: boolean) => {
    const current = instanceRef.current;
    if (!current) return;
    // Leaflet keeps the size it measured last, so asking for it reads no layout.
    const size = current.map.getSize();
    clustererRef.current.relabel(clusterEntries(current.map, builtRef.current), animate, {
      width: size.x,
      height: size.y,
    });
  }, []);

  const applyMinZoom = useCallback((map: LeafletMap) => applyMinZoomTo(map, propsRef.current.mapBounds), []);

  const fit = useCallback(
    (reason: 'button' | 'version' | 'resize' | 'first') => {
      const current = instanceRef.current;
      if (!current) return;
      if (reason !== 'version') applyMinZoom(current.map);
      markProgrammatic();
      userMovedRef.current = false;
      if (reason !== 'version') savedViewRef.current = null;
      fitMapBox(current.map, propsRef.current.mapBounds);
    },
    [applyMinZoom, markProgrammatic],
  );

  // Creating (or adopting the map drawn at start) and tearing down the instance: one per map id.
  useLayoutEffect(() => {
    const slot = slotRef.current;
    if (!slot) return undefined;
    let element = slot.ownerDocument.createElement('div');
    element.className = 'map-view-leaflet';
    element.setAttribute('aria-label', propsRef.current.mapName);
    slot.appendChild(element);
    elementRef.current = element;
    let disposed = false;
    let created: Instance | null = null;
    let observer: ResizeObserver | null = null;
    const timers = timersRef.current;
    const frames = framesRef.current;
    const clusterer = clustererRef.current;

    const request = propsRef.current;
    const adopted = takeFirstMap({
      mapId: request.mapId,
      floorId: request.floorId,
      source: request.mapSource,
      bounds: request.mapBounds,
      aerialPercent,
    });
    const withLibrary = (run: (L: LeafletModule) => void) => {
      if (adopted) run(adopted.L);
      // Without the library the status overlay keeps showing the loading text.
      else loadLeaflet().then(run, () => undefined);
    };
    withLibrary((L) => {
      if (disposed || created) return;
      let map: LeafletMap;
      if (adopted) {
        // Same container, panes, background and artwork, already fitted: the view takes them as they stand.
        element.replaceWith(adopted.element);
        element = adopted.element;
        elementRef.current = element;
        map = adopted.map;
        backgroundRef.current = adopted.background;
        firstOverlayRef.current = adopted.overlay;
      } else {
        map = createLeafletMap(L, element, propsRef.current.mapSource);
      }
      const group = L.layerGroup().addTo(map);
      if (!adopted) fitMapBox(map, propsRef.current.mapBounds);

      const onMoveStart = () => {
        if (programmaticRef.current) return;
        savedViewRef.current = null;
        userMovedRef.current = true;
      };
      const onZoomStart = () => {
        if (programmaticRef.current) return;
        savedViewRef.current = null;
        userMovedRef.current = true;
        userZoomRef.current = true;
        element.classList.add('is-map-moving');
      };
      const onZoomEnd = () => {
        const animate = userZoomRef.current && !programmaticRef.current;
        userZoomRef.current = false;
        if (relabelTimerRef.current !== null) {
          clearTimeout(relabelTimerRef.current);
          timers.delete(relabelTimerRef.current);
        }
        if (relabelFrameRef.current !== null) {
          cancelAnimationFrame(relabelFrameRef.current);
          frames.delete(relabelFrameRef.current);
        }
        relabelTimerRef.current = later(() => {
          relabelTimerRef.current = null;
          relabelFrameRef.current = nextFrame(() => {
            relabelFrameRef.current = null;
            relabel(animate);
            element.classList.remove('is-map-moving');
          });
        }, RELABEL_DELAY_MS);
      };
      // Middle-button fitting is done on press by the mouse tools, which skip it during a drag.
      const onAuxClick = (event: MouseEvent) => {
        if (event.button === 1) event.preventDefault();
      };
      map.on('movestart', onMoveStart);
      map.on('zoomstart', onZoomStart);
      map.on('zoomend', onZoomEnd);
      element.addEventListener('auxclick', onAuxClick);

      if (typeof ResizeObserver !== 'undefined') {
        // Leaflet's own last measure: reading the element here would force a layout of the whole new workspace.
        const measured = map.getSize();
        let lastSize = `${measured.x}x${measured.y}`;
        observer = new ResizeObserver(() => {
          const size = `${element.clientWidth}x${element.clientHeight}`;
          if (size === lastSize) return;
          lastSize = size;
          map.invalidateSize({ animate: false });
          const saved = savedViewRef.current;
          if (saved && saved.expiresAt > Date.now()) {
            markProgrammatic();
            map.setView(saved.center, saved.zoom, { animate: false });
          } else if (!userMovedRef.current) {
            fit('resize');
          }
          nextFrame(() => relabel(false));
        });
        observer.observe(element);
      }

      const strokeWorker = createStrokeWorkerLayer(L, map, () => setStrokeWorkerFailed(true));
      created = {
        map,
        L,
        mapId: propsRef.current.mapId,
        group,
        strokes: strokeRenderer(L),
        strokeWorker,
        specMemo: new MarkerSpecMemo(),
        adopted: !!adopted,
        detach: () => {
          strokeWorker?.remove();
          element.removeEventListener('auxclick', onAuxClick);
        },
      };
      setInstance(created);
    });

    return () => {
      disposed = true;
      observer?.disconnect();
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
      for (const frame of frames) cancelAnimationFrame(frame);
      frames.clear();
      relabelTimerRef.current = null;
      relabelFrameRef.current = null;
      clusterer.reset();
      element.classList.remove('is-map-moving');
      // Out of the page first: Leaflet then takes every marker and pane out of a detached tree, which costs the
      // page no style work.
      element.remove();
      if (created) {
        created.detach();
        created.map.stop();
        // remove() runs Leaflet's own "unload" clean-ups, so the handlers go after it.
        created.map.remove();
        created.map.off();
      }
      elementRef.current = null;
      firstOverlayRef.current = null;
      builtRef.current = [];
      viewRecordRef.current = null;
      savedViewRef.current = null;
      backgroundRef.current = null;
      programmaticRef.current = false;
      userMovedRef.current = false;
      userZoomRef.current = false;
      setInstance(null);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the instance is built per map with the blend of that moment; later blends reach it through the overlay hooks
  }, [mapId, fit, later, markProgrammatic, nextFrame, relabel]);

  const live = instance && instance.mapId === mapId ? instance : null;

  // First view of a map, and again on each floor or source change.
  useEffect(() => {
    if (!live) return;
    const { map, L } = live;
    const illustration = resolveMapLayer(mapSource, 'illustration', floorId, defaultPackagedArtwork);
    const record: ViewRecord = { mapId: live.mapId, style: 'illustration', floorId };
    const previous = viewRecordRef.current;
    if (previous && previous.mapId === record.mapId && previous.floorId !== record.floorId) {
      const c = map.getCenter();
      savedViewRef.current = { center: [c.lat, c.lng], zoom: map.getZoom(), expiresAt: Date.now() + SAVED_VIEW_MS };
    } else {
      savedViewRef.current = null;
    }
    viewRecordRef.current = record;
    if (!previous || previous.mapId !== record.mapId) {
      map.setMaxZoom(maxZoomForLayer(illustration?.maxZoom));
      fit('first');
    }
    backgroundRef.current?.remove();
    backgroundRef.current = addBackgroundBox(L, map, mapBounds);

    const saved = savedViewRef.current;
    if (saved) {
      const apply = () => {
        if (viewRecordRef.current !== record || instanceRef.current !== live) return;
        map.stop();
        markProgrammatic();
        map.setView(saved.center, saved.zoom, { animate: false });
      };
      apply();
      nextFrame(apply);
      later(() => {
        apply();
        if (savedViewRef.current === saved) savedViewRef.current = null;
      }, SAVED_VIEW_LAST_MS);
    }
  }, [live, floorId, mapBounds, mapSource, fit, later, markProgrammatic, nextFrame]);

  // Fit requests from outside.
  const fitVersion = props.fitVersion;
  const firstFitVersion = useRef(fitVersion);
  useEffect(() => {
    if (!live || fitVersion === firstFitVersion.current) return;
    firstFitVersion.current = fitVersion;
    fit('version');
  }, [live, fitVersion, fit]);

  // Focus: a pan that counts as the user's move.
  const { focusCoordinate, focusVersion } = props;
  useEffect(() => {
    if (!live || !focusCoordinate || focusVersion === undefined) return;
    if (!Number.isFinite(focusCoordinate.x) || !Number.isFinite(focusCoordinate.y)) return;
    userMovedRef.current = true;
    savedViewRef.current = null;
    live.map.panTo(toLatLng(focusCoordinate, mapBounds), { animate: false });
  }, [live, focusCoordinate, focusVersion, mapBounds]);

  // Library dragging stays off whenever the armed tool changes.
  useEffect(() => {
    live?.map.dragging?.disable();
  }, [live, armedTool]);

  // Overlays; the illustration takes over the artwork drawn at start when it is the same layer.
  const adoptFirstOverlay = useCallback((layer: ResolvedMapLayer): SVGOverlay | null => {
    const first = firstOverlayRef.current;
    firstOverlayRef.current = null;
    if (!first) return null;
    if (first.url === layer.url && first.layerId === layer.layerId) return first.overlay;
    first.overlay.remove();
    return null;
  }, []);
  const illustrationStatus = useMapLayerOverlay({
    map: live?.map ?? null,
    L: live?.L ?? null,
    source: mapSource,
    bounds: mapBounds,
    floorId,
    style: 'illustration',
    opacity: 1 - aerialPercent / 100,
    retry,
    packagedUrl: defaultPackagedArtwork,
    adopt: adoptFirstOverlay,
  });
  const aerialStatus = useMapLayerOverlay({
    map: live?.map ?? null,
    L: live?.L ?? null,
    source: mapSource,
    bounds: mapBounds,
    floorId,
    style: 'aerial',
    opacity: aerialPercent / 100,
    retry,
    packagedUrl: defaultPackagedArtwork,
  });
  const status = live ? combineStatus([illustrationStatus, aerialStatus]) : 'loading';
  // Artwork from start that the illustration did not take (it is hidden now) goes.
  useEffect(() => {
    const first = firstOverlayRef.current;
    if (!live || !first) return;
    firstOverlayRef.current = null;
    first.overlay.remove();
  }, [live]);
  useEffect(() => {
    elementRef.current?.setAttribute('aria-label', mapName);
  }, [live, mapName]);

  // Drawing tools and gestures; the pins inside a running range drag are drawn as targets.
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

  // Marker rebuild: only when a drawing input changes.
  const labels = useMemo(
    () => ({
      selfPositionLabelFont: props.selfPositionLabelFont,
      selfPositionLabelMaxLength: props.selfPositionLabelMaxLength,
      pinLabelFont: props.pinLabelFont,
      pinLabelMaxLength: props.pinLabelMaxLength,
      extractLabelFont: props.extractLabelFont,
      extractLabelMaxLength: props.extractLabelMaxLength,
      taskLabelFont: props.taskLabelFont,
      taskLabelMaxLength: props.taskLabelMaxLength,
    }),
    [
      props.selfPositionLabelFont,
      props.selfPositionLabelMaxLength,
      props.pinLabelFont,
      props.pinLabelMaxLength,
      props.extractLabelFont,
      props.extractLabelMaxLength,
      props.taskLabelFont,
      props.taskLabelMaxLength,
    ],
  );

  // The first marker pass of a map waits one task, so what the same commit drew (panels, tool bar) paints and
  // answers first; any change before then draws at once. On the map taken over from start-up, where the panels and
  // tools are still coming up, a pass that makes many markers runs in slices of a few milliseconds, so a first click
  // is answered between them: pins, positions and strokes come at once, the map's points stay hidden until all are
  // made and grouped. A map switch draws in one go, which finishes sooner.
  const firstPassRef = useRef<Instance | null>(null);
  useEffect(() => {
    if (!live) return undefined;
    let slice: (() => void) | null = null;
    const draw = () => {
      clustererRef.current.cancelTransitions();
      const specs = buildMarkerSpecs(
        { pins, selfPositions, spawnPoints, transitPoints, extractPoints, taskMarkers },
        {
          mapId: live.mapId,
          floorId,
          appearance,
          language,
          now: Date.now(),
          selectionId,
          ripplePinIds,
          rangeTargetPinIds,
          userColor,
          showPinOwner,
          showPinTime,
          labels,
        },
        live.specMemo,
      );
      const pass = MarkerPass.begin(
        {
          L: live.L,
          group: live.group,
          specs,
          onMarkerClick: (info) =>
            routeMarkerClick(info.target, info.ctrlKey, propsRef.current.armedTool ?? null, propsRef.current),
        },
        live.adopted,
      );
      drawStrokes({
        L: live.L,
        map: live.map,
        group: live.group,
        renderer: live.strokes,
        strokes,
        userColor,
        deleting: armedTool === 'delete',
        onStrokeClick: (strokeId) => propsRef.current.onDeleteStroke?.(strokeId),
        worker: strokeWorkerFailed ? null : live.strokeWorker,
      });
      const finish = () => {
        pass.finish((built) => {
          builtRef.current = built;
          relabel(false);
        });
        live.map.getContainer().setAttribute('data-markers', 'drawn');
      };
      if (!pass.sliced) {
        finish();
        return;
      }
      live.map.getContainer().setAttribute('data-markers', 'drawing');
      const step = () => {
        const until = performance.now() + MARKER_SLICE_MS;
        if (!pass.advance(() => performance.now() >= until)) {
          slice = yieldTask(step);
          return;
        }
        slice = null;
        finish();
      };
      step();
    };
    const stop = () => {
      slice?.();
      slice = null;
    };
    if (firstPassRef.current === live) {
      draw();
      return stop;
    }
    firstPassRef.current = live;
    const timer = setTimeout(draw, 0);
    return () => {
      clearTimeout(timer);
      stop();
    };
  }, [
    live,
    pins,
    strokes,
    selfPositions,
    taskMarkers,
    spawnPoints,
    extractPoints,
    transitPoints,
    floorId,
    mapBounds,
    ripplePinIds,
    rangeTargetPinIds,
    selectionId,
    appearance,
    userColor,
    language,
    showPinOwner,
    showPinTime,
    labels,
    armedTool,
    relabel,
    strokeWorkerFailed,
  ]);

  // Ages refresh in place every second.
  useEffect(() => {
    const element = elementRef.current;
    if (!live || !showPinTime || !element) return undefined;
    refreshAges(element, language, Date.now());
    const interval = setInterval(() => refreshAges(element, language, Date.now()), 1000);
    return () => clearInterval(interval);
  }, [live, showPinTime, language]);

  const zoomBy = (delta: number) => {
    const map = live?.map;
    if (!map) return;
    map.setZoom(map.getZoom() + delta, { animate: false });
  };

  const statusText =
    status === 'loading'
      ? props.loadingLabel
      : aerialPercent > 0 && (aerialStatus === 'failed' || aerialStatus === 'unavailable')
        ? props.aerialUnavailableLabel
        : props.unavailableLabel;

  return (
    <div
      className={`map-view map-style-${style}`}
      data-map-id={mapId}
      data-aerial-percent={aerialPercent}
      data-floor-id={floorId}
      data-armed-tool={armedTool ?? 'none'}
      data-map-status={status}
    >
      <div ref={slotRef} className="map-view-slot" key={mapId} />
      {status !== 'loaded' && (
        <div className="map-status-overlay" role="status" aria-live="polite">
          <div className="map-status-title">{mapName}</div>
          <div className="map-status-text">{statusText}</div>
          {status === 'failed' && (
            <button type="button" className="map-status-retry" onClick={() => setRetry((n) => n + 1)}>
              {props.retryLabel}
            </button>
          )}
        </div>
      )}
      <div className="map-view-controls" role="group" aria-label="Map controls">
        <button type="button" aria-label={props.zoomInLabel} title={props.zoomInLabel} onClick={() => zoomBy(1)}>
          +
        </button>
        <button type="button" aria-label={props.fitLabel} title={props.fitLabel} onClick={() => fit('button')}>
          ⌗
        </button>
        <button type="button" aria-label={props.zoomOutLabel} title={props.zoomOutLabel} onClick={() => zoomBy(-1)}>
          −
        </button>
      </div>
    </div>
  );
}
