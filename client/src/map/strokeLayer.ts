// Pen strokes, drawn on one canvas per map rather than as SVG paths: at the
// Room's caps (50 strokes of 1,000 points) SVG paths made every zoom and pan a
// long main-thread task. Where the page can hand a canvas to a worker, the
// worker draws them (strokeWorkerLayer.ts) and the delete tool finds them by
// position (strokeHitLayer.ts); otherwise Leaflet's canvas renderer draws them as
// lines that take clicks, re-projecting and simplifying in screen pixels. The
// stored points never change.
import type { Canvas, LatLngExpression, LayerGroup, Map as LeafletMap, Polyline, PolylineOptions } from 'leaflet';
import { toLatLng } from './coordinates';
import type { LeafletModule } from './leafletLoader';
import type { Stroke } from './mapTypes';
import { safeHexColor } from './markerStyle';
import { HIT_SLACK_PX } from './strokeHits';
import { CASING, LINE } from './strokeRaster';
import { STROKE_FRAME_ATTRIBUTE, type StrokeWorkerLayer, type WorkerStroke } from './strokeWorkerLayer';

/** The map container's attribute that tells how many strokes are drawn. */
export const STROKE_COUNT_ATTRIBUTE = 'data-stroke-count';
/** The map container's attribute that tells what draws them: "worker" or "page". */
export const STROKE_RENDERER_ATTRIBUTE = 'data-stroke-renderer';

// Pixels of simplification: about a line's own width, below what the eye
// tells apart at that width.
const SMOOTH_FACTOR = 1.5;

// Leaflet's canvas renderer paints a polyline from its options; drawing the
// casing first with the casing's options spares a second polyline, and with
// it a second projection, clipping and simplification of every point on each
// zoom and pan. Uses the 1.9 renderer's _updatePoly, as its own layers do.
type CasedPolylineClass = new (latlngs: LatLngExpression[], options: PolylineOptions) => Polyline;
const casedClasses = new WeakMap<LeafletModule, CasedPolylineClass>();

function casedPolylineClass(L: LeafletModule): CasedPolylineClass {
  const known = casedClasses.get(L);
  if (known) return known;
  const made = L.Polyline.extend({
    _updatePath(this: Polyline & { _renderer: { _updatePoly(layer: Polyline): void } }) {
      const own = this.options;
      // Chained to the line's options, so the path defaults (stroke on, no fill) hold.
      this.options = Object.assign(Object.create(own) as PolylineOptions, CASING);
      try {
        this._renderer._updatePoly(this);
      } finally {
        this.options = own;
      }
      this._renderer._updatePoly(this);
    },
  }) as unknown as CasedPolylineClass;
  casedClasses.set(L, made);
  return made;
}

export function strokeRenderer(L: LeafletModule): Canvas {
  // Redrawn a quarter screen beyond each edge, so short pans draw nothing new;
  // a click within a few pixels of a line's edge hits it, as with the worker's strokes.
  return L.canvas({ padding: 0.25, tolerance: HIT_SLACK_PX });
}

const finitePoint = (p: { x: unknown; y: unknown }) =>
  typeof p?.x === 'number' && typeof p?.y === 'number' && Number.isFinite(p.x) && Number.isFinite(p.y);

export interface DrawStrokesOptions {
  readonly L: LeafletModule;
  readonly map: LeafletMap;
  readonly group: LayerGroup;
  readonly renderer: Canvas;
  readonly strokes: readonly Stroke[];
  readonly userColor: string;
  /** In delete mode a click on a stroke deletes it. */
  readonly deleting: boolean;
  readonly onStrokeClick: (strokeId: string) => void;
  /** Draws the strokes off the page's thread when given. */
  readonly worker?: StrokeWorkerLayer | null;
}

function strokeColor(stroke: Stroke, userColor: string): string {
  return safeHexColor(stroke.ownerColor, safeHexColor(userColor, '#9eae88'));
}

function workerStrokes(strokes: readonly Stroke[], userColor: string): WorkerStroke[] {
  const out: WorkerStroke[] = [];
  const seen = new Map<string, number>();
  for (const stroke of strokes) {
    const points = (stroke.points ?? []).filter(finitePoint);
    if (points.length < 2) continue;
    // Two strokes under one id are both drawn, as the page's renderer does.
    const n = seen.get(stroke.strokeId) ?? 0;
    seen.set(stroke.strokeId, n + 1);
    out.push({
      id: n === 0 ? stroke.strokeId : `${stroke.strokeId}\u0000${n}`,
      strokeId: stroke.strokeId,
      color: strokeColor(stroke, userColor),
      source: stroke,
      latLngs: () => {
        const flat = new Float64Array(points.length * 2);
        points.forEach((p, i) => {
          const [lat, lng] = toLatLng(p);
          flat[2 * i] = lat;
          flat[2 * i + 1] = lng;
        });
        return flat;
      },
    });
  }
  return out;
}

/** Takes the strokes' marks off the map's container, for a map that shows none of them any more. */
export function clearStrokeMarks(container: HTMLElement): void {
  container.removeAttribute(STROKE_COUNT_ATTRIBUTE);
  container.removeAttribute(STROKE_RENDERER_ATTRIBUTE);
  container.removeAttribute(STROKE_FRAME_ATTRIBUTE);
  container.classList.remove('is-stroke-deletable');
}

/** Adds the strokes to the group (emptied by the caller); answers how many were drawn. */
export function drawStrokes(options: DrawStrokesOptions): number {
  const { L, map, group, renderer, strokes, userColor, deleting, worker } = options;
  const container = map.getContainer();
  if (worker) {
    const list = workerStrokes(strokes, userColor);
    worker.setStrokes(list);
    worker.hits.setTargets(deleting ? list : [], options.onStrokeClick);
    container.setAttribute(STROKE_COUNT_ATTRIBUTE, String(list.length));
    container.setAttribute(STROKE_RENDERER_ATTRIBUTE, 'worker');
    container.classList.toggle('is-stroke-deletable', deleting && list.length > 0);
    return list.length;
  }
  let drawn = 0;
  for (const stroke of strokes) {
    const points = (stroke.points ?? []).filter(finitePoint).map((p) => toLatLng(p));
    if (points.length < 2) continue;
    drawn += 1;
    const line = new (casedPolylineClass(L))(points, {
      renderer,
      color: strokeColor(stroke, userColor),
      weight: LINE.weight,
      opacity: LINE.opacity,
      interactive: deleting,
      lineCap: 'round',
      lineJoin: 'round',
      smoothFactor: SMOOTH_FACTOR,
      bubblingMouseEvents: true,
    });
    line.on('click', (event) => {
      if (!deleting) return;
      L.DomEvent.stop(event.originalEvent);
      options.onStrokeClick(stroke.strokeId);
    });
    line.addTo(group);
  }
  container.setAttribute(STROKE_COUNT_ATTRIBUTE, String(drawn));
  container.setAttribute(STROKE_RENDERER_ATTRIBUTE, 'page');
  container.classList.toggle('is-stroke-deletable', deleting && drawn > 0);
  return drawn;
}
