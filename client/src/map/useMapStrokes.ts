// The pen strokes of a live map, in a layer group of their own: drawn by a worker where the page can hand it a
// canvas, else by the page's own canvas renderer (strokeLayer.ts). In delete mode a click on a stroke deletes it.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { Canvas, LayerGroup } from 'leaflet';
import type { Stroke } from './mapTypes';
import { clearStrokeMarks, drawStrokes, strokeRenderer } from './strokeLayer';
import { createStrokeWorkerLayer, type StrokeWorkerLayer } from './strokeWorkerLayer';
import type { MapInstance } from './useMapInstance';

export interface MapStrokesOptions {
  readonly live: MapInstance | null;
  readonly strokes: readonly Stroke[];
  readonly userColor: string;
  readonly deleting: boolean;
  /** Read at click time, so the newest callback answers. */
  readonly callbacks: { readonly current: { readonly onDeleteStroke?: (strokeId: string) => void } };
}

interface StrokeLayers {
  readonly live: MapInstance;
  readonly group: LayerGroup;
  readonly renderer: Canvas;
  /** Null where the page cannot hand a canvas to a worker. */
  readonly worker: StrokeWorkerLayer | null;
}

export function useMapStrokes(options: MapStrokesOptions): void {
  const { live, strokes, userColor, deleting, callbacks } = options;
  const layersRef = useRef<StrokeLayers | null>(null);
  // A worker that died leaves the page drawing strokes itself.
  const [workerFailed, setWorkerFailed] = useState(false);

  // Made and removed with the instance, in the same phase, so the worker never answers for a removed map.
  useLayoutEffect(() => {
    if (!live) return undefined;
    const { L, map } = live;
    const layers: StrokeLayers = {
      live,
      group: L.layerGroup().addTo(map),
      renderer: strokeRenderer(L),
      worker: createStrokeWorkerLayer(L, map, () => setWorkerFailed(true)),
    };
    layersRef.current = layers;
    return () => {
      layers.worker?.remove();
      layers.group.remove();
      // The renderer joined the map with the first stroke drawn on it; the map stays for the view's next map.
      layers.renderer.remove();
      clearStrokeMarks(map.getContainer());
      layersRef.current = null;
    };
  }, [live]);

  // A map's first strokes wait one task, as its first markers do, so what the same commit drew paints first.
  const firstDrawRef = useRef<MapInstance | null>(null);
  useEffect(() => {
    const layers = layersRef.current;
    if (!live || !layers || layers.live !== live) return undefined;
    const draw = () => {
      layers.group.clearLayers();
      drawStrokes({
        L: live.L,
        map: live.map,
        group: layers.group,
        renderer: layers.renderer,
        strokes,
        userColor,
        deleting,
        onStrokeClick: (strokeId) => callbacks.current.onDeleteStroke?.(strokeId),
        worker: workerFailed ? null : layers.worker,
      });
    };
    if (firstDrawRef.current === live) {
      draw();
      return undefined;
    }
    firstDrawRef.current = live;
    const timer = setTimeout(draw, 0);
    return () => clearTimeout(timer);
  }, [live, strokes, userColor, deleting, callbacks, workerFailed]);
}
