// The view of a live map: the first view and the saved view kept across a floor change, fitting, focusing,
// following size changes, and telling the user's moves from the view's own.
import { useCallback, useEffect, useLayoutEffect, useRef } from 'react';
import type { Rectangle } from 'leaflet';
import type { MapBounds, MapSource } from '../data/types';
import { toLatLng } from './coordinates';
import { resolveMapLayer } from './mapLayers';
import { addBackgroundBox, applyMinZoom, fitMapBox } from './mapInstance';
import { maxZoomForLayer } from './mapInteraction';
import type { MapPoint, MapTool } from './mapTypes';
import { defaultPackagedArtwork } from './packagedArtwork';
import type { MapInstance } from './useMapInstance';

/** Fired on the map once a size change is dealt with, so the markers relabel for the new size. */
export const VIEW_RESIZED_EVENT = 'viewresized';

export type FitReason = 'button' | 'version' | 'resize' | 'first';

export interface MapViewportOptions {
  readonly live: MapInstance | null;
  readonly mapBounds: MapBounds;
  readonly mapSource: MapSource | null;
  readonly floorId: string;
  readonly armedTool: MapTool | null;
  readonly fitVersion?: number;
  readonly focusCoordinate?: MapPoint | null;
  readonly focusVersion?: number;
}

export interface MapViewport {
  readonly fit: (reason: FitReason) => void;
  readonly zoomBy: (delta: number) => void;
  /** Whether the view change under way is the view's own (a fit, a restore) rather than the user's. */
  readonly isProgrammatic: () => boolean;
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

const SAVED_VIEW_MS = 1000;
const SAVED_VIEW_LAST_MS = 350;

export function useMapViewport(options: MapViewportOptions): MapViewport {
  const { live, mapBounds, mapSource, floorId, armedTool } = options;
  const boundsRef = useRef(mapBounds);
  boundsRef.current = mapBounds;
  const liveRef = useRef(live);
  liveRef.current = live;

  // Per-instance view state; cleared when the instance goes.
  const viewRecordRef = useRef<ViewRecord | null>(null);
  const savedViewRef = useRef<SavedView | null>(null);
  const programmaticRef = useRef(false);
  const userMovedRef = useRef(false);
  const backgroundRef = useRef<Rectangle | null>(null);

  const markProgrammatic = useCallback((current: MapInstance) => {
    programmaticRef.current = true;
    current.later(() => {
      programmaticRef.current = false;
    }, 0);
  }, []);

  const fit = useCallback(
    (reason: FitReason) => {
      const current = liveRef.current;
      if (!current) return;
      if (reason !== 'version') applyMinZoom(current.map, boundsRef.current);
      markProgrammatic(current);
      userMovedRef.current = false;
      if (reason !== 'version') savedViewRef.current = null;
      fitMapBox(current.map, boundsRef.current);
    },
    [markProgrammatic],
  );

  // The user's moves, the middle button and size changes, from the instance's start to its end.
  useLayoutEffect(() => {
    if (!live) return undefined;
    const { map } = live;
    const element = map.getContainer();
    backgroundRef.current = live.startBackground;
    const onMoveStart = () => {
      if (programmaticRef.current) return;
      savedViewRef.current = null;
      userMovedRef.current = true;
    };
    // Middle-button fitting is done on press by the mouse tools, which skip it during a drag.
    const onAuxClick = (event: MouseEvent) => {
      if (event.button === 1) event.preventDefault();
    };
    map.on('movestart zoomstart', onMoveStart);
    element.addEventListener('auxclick', onAuxClick);

    let observer: ResizeObserver | null = null;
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
          markProgrammatic(live);
          map.setView(saved.center, saved.zoom, { animate: false });
        } else if (!userMovedRef.current) {
          fit('resize');
        }
        map.fire(VIEW_RESIZED_EVENT);
      });
      observer.observe(element);
    }
    return () => {
      observer?.disconnect();
      map.off('movestart zoomstart', onMoveStart);
      element.removeEventListener('auxclick', onAuxClick);
      viewRecordRef.current = null;
      savedViewRef.current = null;
      // The map stays for the view's next map.
      backgroundRef.current?.remove();
      backgroundRef.current = null;
      programmaticRef.current = false;
      userMovedRef.current = false;
    };
  }, [live, fit, markProgrammatic]);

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
        if (viewRecordRef.current !== record || liveRef.current !== live) return;
        map.stop();
        markProgrammatic(live);
        map.setView(saved.center, saved.zoom, { animate: false });
      };
      apply();
      live.nextFrame(apply);
      live.later(() => {
        apply();
        if (savedViewRef.current === saved) savedViewRef.current = null;
      }, SAVED_VIEW_LAST_MS);
    }
  }, [live, floorId, mapBounds, mapSource, fit, markProgrammatic]);

  // Fit requests from outside.
  const { fitVersion } = options;
  const firstFitVersion = useRef(fitVersion);
  useEffect(() => {
    if (!live || fitVersion === firstFitVersion.current) return;
    firstFitVersion.current = fitVersion;
    fit('version');
  }, [live, fitVersion, fit]);

  // Focus: a pan that counts as the user's move.
  const { focusCoordinate, focusVersion } = options;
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

  const zoomBy = useCallback((delta: number) => {
    const map = liveRef.current?.map;
    if (!map) return;
    map.setZoom(map.getZoom() + delta, { animate: false });
  }, []);
  const isProgrammatic = useCallback(() => programmaticRef.current, []);

  return { fit, zoomBy, isProgrammatic };
}
