// The Leaflet instance of a map view: one per map id, on one Leaflet map per view, made anew or taken over from the
// map drawn at start-up, placed again for each map shown and removed with the view. The other adapters follow the
// instance it publishes and take what they put on the map off it when the instance goes.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import type { Map as LeafletMap, Rectangle } from 'leaflet';
import type { MapBounds, MapSource } from '../data/types';
import { takeFirstMap, type AdoptedMap, type AdoptedOverlay } from './firstMap';
import { loadLeaflet, type LeafletModule } from './leafletLoader';
import { createLeafletMap, fitMapBox, placeLeafletMap } from './mapInstance';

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
  /** That artwork while nobody has taken it, left in place. */
  readonly startOverlay: () => AdoptedOverlay | null;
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

/** The Leaflet map of a view once made, kept across its map switches. */
interface MadeMap {
  readonly L: LeafletModule;
  readonly element: HTMLDivElement;
  readonly map: LeafletMap;
  /** The map id the map is placed for. */
  placedFor: string;
}

interface Published {
  readonly instance: MapInstance;
  /** Cancels the instance's timers and frames and stops the map where it is. */
  readonly close: () => void;
}

function publishInstance(made: MadeMap, mapId: string, adopted: AdoptedMap | null): Published {
  const clock = instanceClock();
  let startOverlay = adopted?.overlay ?? null;
  const instance: MapInstance = {
    map: made.map,
    L: made.L,
    mapId,
    adopted: !!adopted,
    startBackground: adopted?.background ?? null,
    takeStartOverlay: () => {
      const overlay = startOverlay;
      startOverlay = null;
      return overlay;
    },
    startOverlay: () => startOverlay,
    later: clock.later,
    nextFrame: clock.nextFrame,
  };
  return {
    instance,
    close: () => {
      clock.close();
      made.element.classList.remove('is-map-moving');
      made.map.stop();
    },
  };
}

export function useMapInstance(options: MapInstanceOptions): MapInstanceView {
  const { mapId, mapName } = options;
  const latest = useRef(options);
  latest.current = options;
  const slotRef = useRef<HTMLDivElement | null>(null);
  const elementRef = useRef<HTMLDivElement | null>(null);
  const madeRef = useRef<MadeMap | null>(null);
  const publishedRef = useRef<Published | null>(null);
  const [instance, setInstance] = useState<MapInstance | null>(null);

  // The view's first map is made, or taken over from start-up, here. Each map id ends its instance here too.
  useLayoutEffect(() => {
    const slot = slotRef.current;
    let disposed = false;
    if (slot && !madeRef.current) {
      const request = latest.current;
      if (!elementRef.current) {
        const element = slot.ownerDocument.createElement('div');
        element.className = 'map-view-leaflet';
        element.setAttribute('aria-label', request.mapName);
        slot.appendChild(element);
        elementRef.current = element;
      }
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
        const element = elementRef.current;
        if (disposed || madeRef.current || !element) return;
        let made: MadeMap;
        if (adopted) {
          // Same container, panes, background and artwork, already fitted: the view takes them as they stand.
          element.replaceWith(adopted.element);
          elementRef.current = adopted.element;
          made = { L, element: adopted.element, map: adopted.map, placedFor: latest.current.mapId };
        } else {
          const map = createLeafletMap(L, element, latest.current.mapSource);
          fitMapBox(map, latest.current.mapBounds);
          made = { L, element, map, placedFor: latest.current.mapId };
        }
        madeRef.current = made;
        const published = publishInstance(made, latest.current.mapId, adopted);
        publishedRef.current = published;
        setInstance(published.instance);
      });
    }
    return () => {
      disposed = true;
      publishedRef.current?.close();
      publishedRef.current = null;
      setInstance(null);
    };
  }, [mapId]);

  // A map switch keeps the Leaflet map, its container and panes, placed for the new map: making them anew cost a
  // switch more than anything but its markers. It runs once every adapter has taken the old map's things off it,
  // some of them in this phase, so nothing of the old map follows the new placement.
  useEffect(() => {
    const made = madeRef.current;
    if (!made || publishedRef.current) return;
    if (made.placedFor !== mapId) {
      placeLeafletMap(made.L, made.map, latest.current.mapSource, latest.current.mapBounds);
      made.placedFor = mapId;
    }
    const published = publishInstance(made, mapId, null);
    publishedRef.current = published;
    setInstance(published.instance);
  }, [mapId]);

  // The map goes with the view.
  useLayoutEffect(
    () => () => {
      const made = madeRef.current;
      const element = elementRef.current;
      madeRef.current = null;
      elementRef.current = null;
      // Out of the page first: Leaflet then takes every marker and pane out of a detached tree, which costs the
      // page no style work.
      element?.remove();
      if (made) {
        // remove() runs Leaflet's own "unload" clean-ups, so the handlers go after it.
        made.map.remove();
        made.map.off();
      }
    },
    [],
  );

  const live = instance && instance.mapId === mapId ? instance : null;

  useEffect(() => {
    elementRef.current?.setAttribute('aria-label', mapName);
  }, [live, mapName]);

  return { slotRef, live };
}
