// The strokes' canvas drawn by a worker: the page hands the canvas over once, posts
// the strokes when they change and the view when the map settles; the worker
// rasterises. Until a new drawing is done the last one stays, moved and scaled
// with the map as Leaflet moves its own layers, so a zoom shows no blank frame.
import type { LatLng, Map as LeafletMap, Point } from 'leaflet';
import type { LeafletModule } from './leafletLoader';
import { createStrokeHitLayer, viewMapping, type HitTarget, type StrokeHitLayer } from './strokeHitLayer';
import type { StrokeWorkerMessage, StrokeWorkerReply } from './strokeWorkerProtocol';

/** The map container's count of drawings the worker has finished, for tests to wait on. */
export const STROKE_FRAME_ATTRIBUTE = 'data-stroke-frame';

/** Drawn a quarter screen beyond each edge, so short pans draw nothing new. */
const PADDING = 0.25;

export interface WorkerStroke extends HitTarget {
  readonly color: string;
}

export interface StrokeWorkerLayer {
  /** Replaces what the worker draws, sending only what changed. */
  setStrokes(strokes: readonly WorkerStroke[]): void;
  /** The delete tool's clicks on the strokes drawn here; removed with the layer. */
  readonly hits: StrokeHitLayer;
  remove(): void;
}

export function strokeWorkersAvailable(): boolean {
  return (
    typeof Worker !== 'undefined' &&
    typeof OffscreenCanvas !== 'undefined' &&
    typeof HTMLCanvasElement !== 'undefined' &&
    typeof HTMLCanvasElement.prototype.transferControlToOffscreen === 'function'
  );
}

interface Shown {
  readonly min: Point;
  readonly center: LatLng;
  readonly zoom: number;
  readonly width: number;
  readonly height: number;
}

/** Answers null where the page cannot hand a canvas to a worker; onFail when the worker cannot start or dies later. */
export function createStrokeWorkerLayer(
  L: LeafletModule,
  map: LeafletMap,
  onFail: () => void,
): StrokeWorkerLayer | null {
  if (!strokeWorkersAvailable()) return null;
  const pane = map.getPane('overlayPane');
  if (!pane) return null;
  const hits = createStrokeHitLayer(map);
  let seq = 0;
  const sent = new Map<number, Shown>();
  let shown: Shown | null = null;
  let animating: { center: LatLng; zoom: number } | null = null;
  let held = new Map<string, { source: object; color: string }>();
  let removed = false;
  let frames = 0;
  // The canvas and the worker come with the first strokes: a map without any (most map switches) starts neither.
  let started: { readonly canvas: HTMLCanvasElement; readonly worker: Worker } | null = null;

  // Places the shown drawing for a view, as Leaflet's renderer does during a zoom.
  const place = () => {
    if (!shown || !started) return;
    const target = animating ?? { center: map.getCenter(), zoom: map.getZoom() };
    const scale = map.getZoomScale(target.zoom, shown.zoom);
    const half = L.point(shown.width / 2, shown.height / 2);
    const offset = half
      .multiplyBy(-scale)
      .add(map.project(shown.center, target.zoom))
      .subtract(
        (map as unknown as { _getNewPixelOrigin(c: LatLng, z: number): Point })._getNewPixelOrigin(
          target.center,
          target.zoom,
        ),
      );
    L.DomUtil.setTransform(started.canvas, offset, scale);
  };

  const post = (message: StrokeWorkerMessage, transfer: Transferable[] = []) =>
    started?.worker.postMessage(message, transfer);

  const update = () => {
    const size = map.getSize();
    const min = map.containerPointToLayerPoint(size.multiplyBy(-PADDING)).round();
    const max = min.add(size.multiplyBy(1 + PADDING * 2)).round();
    const width = max.x - min.x;
    const height = max.y - min.y;
    if (width <= 0 || height <= 0) return;
    const zoom = map.getZoom();
    const m = viewMapping(map, -min.x, -min.y);
    seq += 1;
    sent.set(seq, { min, center: map.getCenter(), zoom, width, height });
    post({ kind: 'view', seq, view: { width, height, ratio: globalThis.devicePixelRatio || 1, m } });
  };

  const onZoomAnim = (event: { center: LatLng; zoom: number }) => {
    animating = { center: event.center, zoom: event.zoom };
    place();
  };
  const onZoom = () => {
    if (!animating) place();
  };
  const onZoomEnd = () => {
    animating = null;
  };

  const start = (): boolean => {
    if (started) return true;
    const canvas = L.DomUtil.create('canvas', 'leaflet-zoom-animated map-stroke-canvas', pane);
    // Clicks go to the map beneath; the delete tool finds its strokes by position (strokeHitLayer.ts).
    canvas.style.pointerEvents = 'none';
    let worker: Worker;
    try {
      const offscreen = canvas.transferControlToOffscreen();
      worker = new Worker(new URL('./strokeCanvas.worker.ts', import.meta.url), {
        type: 'module',
        name: 'map-strokes',
      });
      worker.postMessage({ kind: 'canvas', canvas: offscreen } satisfies StrokeWorkerMessage, [offscreen]);
    } catch {
      canvas.remove();
      return false;
    }
    started = { canvas, worker };
    worker.onmessage = (event: MessageEvent<StrokeWorkerReply>) => {
      if (removed) return;
      const done = sent.get(event.data.seq);
      for (const key of sent.keys()) if (key <= event.data.seq) sent.delete(key);
      // A redraw for new strokes in the same view leaves the placement as it is.
      if (done) {
        shown = done;
        canvas.style.width = `${done.width}px`;
        canvas.style.height = `${done.height}px`;
        place();
      }
      frames += 1;
      map.getContainer().setAttribute(STROKE_FRAME_ATTRIBUTE, String(frames));
    };
    worker.onerror = (event) => {
      event.preventDefault();
      layer.remove();
      onFail();
    };
    map.on('zoomanim', onZoomAnim as never);
    map.on('zoom', onZoom);
    map.on('zoomend', onZoomEnd);
    map.on('moveend viewreset resize', update);
    update();
    return true;
  };

  const layer: StrokeWorkerLayer = {
    setStrokes(strokes) {
      if (removed || (strokes.length === 0 && !started)) return;
      if (!start()) {
        layer.remove();
        onFail();
        return;
      }
      const next = new Map<string, { source: object; color: string }>();
      const set: { id: string; color: string; latLngs: Float64Array }[] = [];
      const transfer: Transferable[] = [];
      for (const stroke of strokes) {
        next.set(stroke.id, { source: stroke.source, color: stroke.color });
        const before = held.get(stroke.id);
        if (before && before.source === stroke.source && before.color === stroke.color) continue;
        const latLngs = stroke.latLngs();
        set.push({ id: stroke.id, color: stroke.color, latLngs });
        transfer.push(latLngs.buffer);
      }
      const remove = [...held.keys()].filter((id) => !next.has(id));
      const order = strokes.map((stroke) => stroke.id);
      const sameOrder = order.length === held.size && [...held.keys()].every((id, i) => order[i] === id);
      held = next;
      if (set.length === 0 && remove.length === 0 && sameOrder) return;
      post({ kind: 'strokes', set, remove, order }, transfer);
    },
    hits,
    remove() {
      if (removed) return;
      removed = true;
      map.off('zoomanim', onZoomAnim as never);
      map.off('zoom', onZoom);
      map.off('zoomend', onZoomEnd);
      map.off('moveend viewreset resize', update);
      started?.worker.terminate();
      started?.canvas.remove();
      hits.remove();
    },
  };
  return layer;
}
