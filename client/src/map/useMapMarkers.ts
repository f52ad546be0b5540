// The markers of a live map (pins, positions, spawns, transits, extracts, task objectives) and the relabel that
// groups close labels: after each marker pass, after a zoom has settled and after a size change.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { LayerGroup } from 'leaflet';
import type { ExtractPoint, MapBounds, SpawnPoint, TransitPoint } from '../data/types';
import type { MarkerAppearance } from '../preferences/markerAppearance';
import {
  clusterLook,
  LabelClusterer,
  measureNewMarkers,
  plannedClusterStates,
  type ClusterState,
} from './labelClusters';
import { routeMarkerClick, type MarkerClickHandlers } from './mapInteraction';
import type { Language, ManualPin, MapTool, SelfPositionView, TaskMarker } from './mapTypes';
import {
  buildMarkerSpecs,
  MarkerSpecMemo,
  prepareMarkerSpecs,
  refreshAges,
  type LabelSettings,
  type MarkerBuildContext,
  type MarkerSpec,
} from './markerElements';
import {
  clusterEntries,
  MarkerPass,
  plannedEntries,
  retainMarkers,
  SLICED_PASS_MIN_NEW,
  type BuiltMarker,
  type MarkerClickInfo,
} from './markerLayer';
import { parseMarkerContents } from './markerSet';
import type { MapInstance } from './useMapInstance';
import { VIEW_RESIZED_EVENT } from './useMapViewport';
import { yieldTask } from './yieldTask';

export interface MapMarkersOptions {
  readonly live: MapInstance | null;
  readonly isProgrammatic: () => boolean;
  readonly mapBounds: MapBounds;
  readonly floorId: string;
  readonly pins: readonly ManualPin[];
  readonly selfPositions: readonly SelfPositionView[];
  readonly taskMarkers: readonly TaskMarker[];
  readonly spawnPoints: readonly SpawnPoint[];
  readonly extractPoints: readonly ExtractPoint[];
  readonly transitPoints: readonly TransitPoint[];
  readonly selectionId: string | null;
  readonly ripplePinIds: ReadonlySet<string>;
  readonly rangeTargetPinIds: ReadonlySet<string>;
  readonly appearance: MarkerAppearance;
  readonly userColor: string;
  readonly language: Language;
  readonly showPinOwner: boolean;
  readonly showPinTime: boolean;
  readonly labels: LabelSettings;
  /** Whether the map's artwork is still on its way. */
  readonly artworkLoading: boolean;
  /** Read at click time, so the newest tool and callbacks answer. */
  readonly callbacks: { readonly current: MarkerClickHandlers & { readonly armedTool?: MapTool | null } };
}

/** One instance's marker group and what its passes and relabels keep. */
interface MarkerLayers {
  readonly live: MapInstance;
  readonly group: LayerGroup;
  readonly clusterer: LabelClusterer;
  built: BuiltMarker[];
  /** Whether a pass with the map's points has finished. */
  pointsDrawn: boolean;
}

const RELABEL_DELAY_MS = 180;
/** How long a map's first markers wait for its artwork at most. */
const ARTWORK_WAIT_MS = 100;
/** How long one slice of a sliced marker pass may run before the page gets its turn. */
const MARKER_SLICE_MS = 8;

function relabel(layers: MarkerLayers, animate: boolean): void {
  const { map } = layers.live;
  // Leaflet keeps the size it measured last, so asking for it reads no layout.
  const size = map.getSize();
  layers.clusterer.relabel(clusterEntries(map, layers.built), animate, { width: size.x, height: size.y });
}

/** A new record only when a value changed, so a caller may hand in a fresh one each render. */
function useStableLabels(labels: LabelSettings): LabelSettings {
  const {
    selfPositionLabelFont,
    selfPositionLabelMaxLength,
    pinLabelFont,
    pinLabelMaxLength,
    extractLabelFont,
    extractLabelMaxLength,
    taskLabelFont,
    taskLabelMaxLength,
  } = labels;
  return useMemo(
    () => ({
      selfPositionLabelFont,
      selfPositionLabelMaxLength,
      pinLabelFont,
      pinLabelMaxLength,
      extractLabelFont,
      extractLabelMaxLength,
      taskLabelFont,
      taskLabelMaxLength,
    }),
    [
      selfPositionLabelFont,
      selfPositionLabelMaxLength,
      pinLabelFont,
      pinLabelMaxLength,
      extractLabelFont,
      extractLabelMaxLength,
      taskLabelFont,
      taskLabelMaxLength,
    ],
  );
}

export function useMapMarkers(options: MapMarkersOptions): void {
  const { live, isProgrammatic, callbacks } = options;
  const { pins, selfPositions, taskMarkers, spawnPoints, extractPoints, transitPoints } = options;
  const { floorId, mapBounds, selectionId, ripplePinIds, rangeTargetPinIds, appearance, userColor } = options;
  const { language, showPinOwner, showPinTime } = options;
  const labels = useStableLabels(options.labels);
  const layersRef = useRef<MarkerLayers | null>(null);
  // The specs of the view's map points, kept across maps while their inputs stay the same.
  const [specMemo] = useState(() => new MarkerSpecMemo());
  // A map's first markers wait for its artwork; the commit that shows the artwork draws them.
  const artworkLoadingRef = useRef(options.artworkLoading);
  artworkLoadingRef.current = options.artworkLoading;
  const artworkWaitRef = useRef<(() => void) | null>(null);
  useLayoutEffect(() => {
    if (!options.artworkLoading) artworkWaitRef.current?.();
  }, [options.artworkLoading]);

  // The group, and the relabel after a zoom (with cluster transitions only for the user's own) and a size change.
  useLayoutEffect(() => {
    if (!live) return undefined;
    const { L, map } = live;
    const element = map.getContainer();
    const layers: MarkerLayers = {
      live,
      group: L.layerGroup().addTo(map),
      clusterer: new LabelClusterer(),
      built: [],
      pointsDrawn: false,
    };
    layersRef.current = layers;
    let userZoom = false;
    let pending: (() => void) | null = null;
    const onZoomStart = () => {
      if (isProgrammatic()) return;
      userZoom = true;
      element.classList.add('is-map-moving');
    };
    const onZoomEnd = () => {
      const animate = userZoom && !isProgrammatic();
      userZoom = false;
      pending?.();
      const cancelTimer = live.later(() => {
        const cancelFrame = live.nextFrame(() => {
          pending = null;
          relabel(layers, animate);
          element.classList.remove('is-map-moving');
        });
        pending = cancelFrame;
      }, RELABEL_DELAY_MS);
      pending = cancelTimer;
    };
    const onResized = () => {
      live.nextFrame(() => relabel(layers, false));
    };
    map.on('zoomstart', onZoomStart);
    map.on('zoomend', onZoomEnd);
    map.on(VIEW_RESIZED_EVENT, onResized);
    return () => {
      map.off('zoomstart', onZoomStart);
      map.off('zoomend', onZoomEnd);
      map.off(VIEW_RESIZED_EVENT, onResized);
      pending?.();
      // A map shown again takes its markers back as they were.
      retainMarkers(layers.group, (marker, key) => layers.clusterer.shownBy(marker, key));
      layers.clusterer.reset();
      layers.group.remove();
      layers.built = [];
      layersRef.current = null;
      // The container stays for the view's next map, whose markers are not drawn yet.
      element.removeAttribute('data-markers');
    };
  }, [live, isProgrammatic]);

  // A pass only when a drawing input changes. The first pass of a map waits one task, so what the same commit drew
  // (panels, tool bar) paints and answers first; any change before then draws at once. On the map taken over from
  // start-up, where the panels and tools are still coming up, the work runs in slices of a few milliseconds, so a
  // first click is answered between them: pins and positions come at once, then the looks of the map's points are
  // made, then their markers, which stay hidden until all are made and grouped. A map switch draws in one go, which
  // finishes sooner.
  const firstPassRef = useRef<MapInstance | null>(null);
  useEffect(() => {
    const layers = layersRef.current;
    if (!live || !layers || layers.live !== live) return undefined;
    const container = live.map.getContainer();
    let slice: (() => void) | null = null;
    const inputs = { pins, selfPositions, spawnPoints, transitPoints, extractPoints, taskMarkers };
    const context = (): MarkerBuildContext => ({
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
    });
    const onMarkerClick = (info: MarkerClickInfo) =>
      routeMarkerClick(info.target, info.ctrlKey, callbacks.current.armedTool ?? null, callbacks.current);
    const draw = () => {
      layers.clusterer.cancelTransitions();
      const specs = buildMarkerSpecs(inputs, context(), specMemo);
      // A new marker is made in the state the relabel after the pass gives it: its last one, or for a spawn or
      // transit seen first, the one its place and icon box give. The relabel is told, so it checks nothing of it.
      let planned: Map<string, ClusterState> | null = null;
      const madeIn = new Map<MarkerSpec, ClusterState>();
      const preset = (spec: MarkerSpec) => {
        const cluster = spec.cluster;
        if (!cluster) return null;
        let state = layers.clusterer.stateOf(cluster.key);
        if (!state && cluster.kind !== 'task') {
          planned ??= plannedClusterStates(plannedEntries(live.map, specs));
          state = planned.get(cluster.key);
        }
        if (!state) return null;
        madeIn.set(spec, state);
        return clusterLook(state);
      };
      const prepare = (element: HTMLElement, spec: MarkerSpec) => {
        const state = madeIn.get(spec);
        // A new marker has no count badge yet.
        if (state) layers.clusterer.made(element, { ...state, count: 1 });
      };
      const pass = MarkerPass.begin(
        {
          L: live.L,
          group: layers.group,
          specs,
          preset,
          prepare,
          measure: measureNewMarkers,
          reused: (element, _spec, state) => {
            if (state) layers.clusterer.made(element, state);
          },
          onMarkerClick,
        },
        live.adopted,
      );
      const finish = () => {
        pass.finish((built) => {
          layers.built = built;
          relabel(layers, false);
        });
        layers.pointsDrawn = true;
        container.setAttribute('data-markers', 'drawn');
      };
      if (!pass.sliced) {
        finish();
        return;
      }
      container.setAttribute('data-markers', 'drawing');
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
    // Until the map's points were drawn once, a pass whose point looks are not all made yet draws the pins and
    // positions alone at once and makes those looks in slices; a change meanwhile goes on from where they were.
    const start = () => {
      const ctx = context();
      if (!live.adopted && !layers.pointsDrawn) {
        // A map new to the view: the looks and contents of its markers are made in this task, the markers in a later
        // one, so neither holds the page for long.
        let made = 0;
        prepareMarkerSpecs(
          inputs,
          ctx,
          specMemo,
          () => false,
          () => (made += 1),
        );
        made += parseMarkerContents(buildMarkerSpecs(inputs, ctx, specMemo));
        if (made >= SLICED_PASS_MIN_NEW) {
          let cancel: () => void = () => {};
          const go = () => {
            cancel();
            slice = null;
            draw();
          };
          if (artworkLoadingRef.current) {
            // Made while the artwork is on its way, the markers would hold up its last steps and be painted in a
            // frame of their own, the artwork in one after: they wait for it (not for long), and one frame paints both.
            const timer = setTimeout(go, ARTWORK_WAIT_MS);
            artworkWaitRef.current = go;
            cancel = () => {
              clearTimeout(timer);
              if (artworkWaitRef.current === go) artworkWaitRef.current = null;
            };
          } else {
            cancel = yieldTask(go);
          }
          slice = cancel;
          return;
        }
      }
      if (!live.adopted || layers.pointsDrawn || prepareMarkerSpecs(inputs, ctx, specMemo, () => true)) {
        draw();
        return;
      }
      const own = buildMarkerSpecs(
        { ...inputs, spawnPoints: [], transitPoints: [], extractPoints: [], taskMarkers: [] },
        ctx,
      );
      MarkerPass.begin({ L: live.L, group: layers.group, specs: own, onMarkerClick }).finish((built) => {
        layers.built = built;
      });
      container.setAttribute('data-markers', 'drawing');
      const prepare = () => {
        const until = performance.now() + MARKER_SLICE_MS;
        slice = prepareMarkerSpecs(inputs, ctx, specMemo, () => performance.now() >= until)
          ? yieldTask(draw)
          : yieldTask(prepare);
      };
      slice = yieldTask(prepare);
    };
    const stop = () => {
      slice?.();
      slice = null;
    };
    if (firstPassRef.current === live) {
      start();
      return stop;
    }
    firstPassRef.current = live;
    const timer = setTimeout(start, 0);
    return () => {
      clearTimeout(timer);
      stop();
    };
  }, [
    live,
    pins,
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
    callbacks,
    specMemo,
  ]);

  // Ages refresh in place every second.
  useEffect(() => {
    if (!live || !showPinTime) return undefined;
    const element = live.map.getContainer();
    refreshAges(element, language, Date.now());
    const interval = setInterval(() => refreshAges(element, language, Date.now()), 1000);
    return () => clearInterval(interval);
  }, [live, showPinTime, language]);
}
