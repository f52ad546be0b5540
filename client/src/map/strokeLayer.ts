// Pen strokes, drawn on one canvas per map rather than as SVG paths: at the
// Room's caps (50 strokes of 1,000 points) SVG paths made every zoom and pan a
// long main-thread task. Leaflet re-projects the points once per zoom and
// simplifies them in screen pixels as it draws; the stored points never change.
import type { Canvas, LatLngExpression, LayerGroup, Map as LeafletMap, Polyline, PolylineOptions } from 'leaflet';
import { toLatLng } from './coordinates';
import type { LeafletModule } from './leafletLoader';
import type { Stroke } from './mapTypes';
import { safeHexColor } from './markerStyle';

/** The map container's attribute that tells how many strokes are drawn. */
export const STROKE_COUNT_ATTRIBUTE = 'data-stroke-count';

// Pixels of simplification: about a line's own width, below what the eye
// tells apart at that width.
const SMOOTH_FACTOR = 1.5;

// The dark casing under each line, drawn from the same projected points.
const CASING = { color: '#06100d', weight: 5, opacity: 0.64 };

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
  // a click within 6 px of a line hits it.
  return L.canvas({ padding: 0.25, tolerance: 6 });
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
}

/** Adds the strokes to the group (emptied by the caller); answers how many were drawn. */
export function drawStrokes(options: DrawStrokesOptions): number {
  const { L, map, group, renderer, strokes, userColor, deleting } = options;
  let drawn = 0;
  for (const stroke of strokes) {
    const points = (stroke.points ?? []).filter(finitePoint).map((p) => toLatLng(p));
    if (points.length < 2) continue;
    drawn += 1;
    const line = new (casedPolylineClass(L))(points, {
      renderer,
      color: safeHexColor(stroke.ownerColor, safeHexColor(userColor, '#9eae88')),
      weight: 3.25,
      opacity: 0.96,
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
  const container = map.getContainer();
  container.setAttribute(STROKE_COUNT_ATTRIBUTE, String(drawn));
  container.classList.toggle('is-stroke-deletable', deleting && drawn > 0);
  return drawn;
}
