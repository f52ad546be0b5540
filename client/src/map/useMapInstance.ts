// The Leaflet instance of a map view: one per map id, made anew or taken over from the map drawn at start-up, and
// torn down with everything that hangs on it. The other adapters follow the instance it publishes.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import type { Map as LeafletMap, Rectangle } from 'leaflet';
import type { MapBounds, MapSource } from '../data/types';
import { takeFirstMap, type AdoptedOverlay } from './firstMap';
import { loadLeaflet, type LeafletModule } from './leafletLoader';
import { createLeafletMap, fitMapBox } from './mapInstance';

type Cancel = () => void;

export interface MapInstance {
  readonly map: LeafletMap;
  readonly L: LeafletModule;
  readonly mapId: string;
  /** The map drawn at start-up, which the view took over: the workspace is still coming up around it. */
  readonly adopted: boolean;
  /** The background box drawn at start-up, replaced by the first view. */
  readonly startBackground: Rectangle | null;
  /** The artwork drawn at start-up, handed out once: to the overlay that shows it, or to be removed. */
  readonly takeStartOverlay: () => AdoptedOverlay | null;
  /** A timer that is cancelled with the instance. */
  readonly later: (run: () => void, ms: number) => Cancel;
  /** An animation frame that is cancelled with the instance. */
  readonly nextFrame: (run: () => void) => Cancel;
}

export interface MapInstanceOptions {
  readonly mapId: string;
  readonly mapName: string;
  readonly mapBounds: MapBounds;
  readonly mapSource: MapSource | null;
  readonly floorId: string;
  readonly aerialPercent: number;
}

export interface MapInstanceView {
  /** The slot the Leaflet container is made (or adopted) in, outside React's own nodes. */
  readonly slotRef: RefObject<HTMLDivElement | null>;
  /** The instance of the map shown now; null while it is being made and for an instance of another map. */
  readonly live: MapInstance | null;
}

/** Timers and frames of one instance; closing cancels those pending and refuses new ones. */
function instanceClock() {
  const timers = new Set<ReturnType<typeof setTimeout>>();
  const frames = new Set<number>();
  let closed = false;
  return {
    later: (run: () => void, ms: number): Cancel => {
      if (closed) return () => undefined;
      const timer = setTimeout(() => {
        timers.delete(timer);
        run();
      }, ms);
      timers.add(timer);
      return () => {
        clearTimeout(timer);
        timers.delete(timer);
      };
    },
    nextFrame: (run: () => void): Cancel => {
      if (closed) return () => undefined;
      const frame = requestAnimationFrame(() => {
        frames.delete(frame);
        run();
      });
      frames.add(frame);
      return () => {
        cancelAnimationFrame(frame);
        frames.delete(frame);
      };
    },
    close: () => {
      closed = true;
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
      for (const frame of frames) cancelAnimationFrame(frame);
      frames.clear();
    },
  };
}

export function useMapInstance(options: MapInstanceOptions): MapInstanceView {
  const { mapId, mapName } = options;
  const latest = useRef(options);
  latest.current = options;
  const slotRef = useRef<HTMLDivElement | null>(null);
  const elementRef = useRef<HTMLDivElement | null>(null);
  const [instance, setInstance] = useState<MapInstance | null>(null);

  useLayoutEffect(() => {
    const slot = slotRef.current;
    if (!slot) return undefined;
    const request = latest.current;
    let element = slot.ownerDocument.createElement('div');
    element.className = 'map-view-leaflet';
    element.setAttribute('aria-label', request.mapName);
    slot.appendChild(element);
    elementRef.current = element;
    let disposed = false;
    let created: MapInstance | null = null;
    const clock = instanceClock();

    // The instance is built with the blend of this moment; later blends reach it through the overlays.
    const adopted = takeFirstMap({
      mapId: request.mapId,
      floorId: request.floorId,
      source: request.mapSource,
      bounds: request.mapBounds,
      aerialPercent: request.aerialPercent,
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
      } else {
        map = createLeafletMap(L, element, latest.current.mapSource);
        fitMapBox(map, latest.current.mapBounds);
      }
      let startOverlay = adopted?.overlay ?? null;
      created = {
        map,
        L,
        mapId: latest.current.mapId,
        adopted: !!adopted,
        startBackground: adopted?.background ?? null,
        takeStartOverlay: () => {
          const overlay = startOverlay;
          startOverlay = null;
          return overlay;
        },
        later: clock.later,
        nextFrame: clock.nextFrame,
      };
      setInstance(created);
    });

    return () => {
      disposed = true;
      clock.close();
      element.classList.remove('is-map-moving');
      // Out of the page first: Leaflet then takes every marker and pane out of a detached tree, which costs the
      // page no style work.
      element.remove();
      if (created) {
        created.map.stop();
        // remove() runs Leaflet's own "unload" clean-ups, so the handlers go after it.
        created.map.remove();
        created.map.off();
      }
      elementRef.current = null;
      setInstance(null);
    };
  }, [mapId]);

  const live = instance && instance.mapId === mapId ? instance : null;

  useEffect(() => {
    elementRef.current?.setAttribute('aria-label', mapName);
  }, [live, mapName]);

  return { slotRef, live };
}
