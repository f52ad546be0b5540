// Draws pen strokes onto a 2D context from their stored positions and the view's
// affine mapping; shared by the stroke worker and its tests. No DOM, no Leaflet.

/** One stroke as drawn: its colour and its positions as lat, lng pairs. */
export interface StrokeShape {
  readonly color: string;
  readonly latLngs: Float64Array;
}

/**
 * The canvas and the mapping from a position onto it, in CSS pixels:
 * x = m[0] + m[1] * lat + m[2] * lng, y = m[3] + m[4] * lat + m[5] * lng.
 */
export interface StrokeView {
  readonly width: number;
  readonly height: number;
  readonly ratio: number;
  readonly m: readonly [number, number, number, number, number, number];
}

// The look of a line: a dark casing under the owner's colour.
export const CASING = { color: '#06100d', weight: 5, opacity: 0.64 } as const;
export const LINE = { weight: 3.25, opacity: 0.96 } as const;

// Points closer than this to the last kept one add nothing the eye sees at these widths.
const MIN_STEP_PX = 0.5;

/** The stroke's points on the canvas, dropping those within half a pixel of the last kept one. */
export function screenPoints(latLngs: Float64Array, m: StrokeView['m']): Float64Array {
  const count = latLngs.length >> 1;
  const out = new Float64Array(count * 2);
  let n = 0;
  let lastX = 0;
  let lastY = 0;
  const step2 = MIN_STEP_PX * MIN_STEP_PX;
  for (let i = 0; i < count; i++) {
    const lat = latLngs[2 * i];
    const lng = latLngs[2 * i + 1];
    const x = m[0] + m[1] * lat + m[2] * lng;
    const y = m[3] + m[4] * lat + m[5] * lng;
    const last = i === count - 1;
    if (n > 0 && !last && (x - lastX) ** 2 + (y - lastY) ** 2 < step2) continue;
    // The final point always stays, in place of a kept one too close to it.
    if (n > 1 && last && (x - lastX) ** 2 + (y - lastY) ** 2 < step2) n -= 1;
    out[2 * n] = x;
    out[2 * n + 1] = y;
    lastX = x;
    lastY = y;
    n += 1;
  }
  return out.subarray(0, n * 2);
}

function outside(points: Float64Array, view: StrokeView, margin: number): boolean {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (let i = 0; i < points.length; i += 2) {
    const x = points[i];
    const y = points[i + 1];
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
  return maxX < -margin || maxY < -margin || minX > view.width + margin || minY > view.height + margin;
}

type Context2D = Pick<
  CanvasRenderingContext2D,
  | 'setTransform'
  | 'clearRect'
  | 'beginPath'
  | 'moveTo'
  | 'lineTo'
  | 'stroke'
  | 'globalAlpha'
  | 'lineWidth'
  | 'strokeStyle'
  | 'lineCap'
  | 'lineJoin'
>;

/** Clears the context and draws every shape in order, each casing just before its line. */
export function drawStrokeShapes(ctx: Context2D, shapes: readonly StrokeShape[], view: StrokeView): void {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, Math.ceil(view.width * view.ratio), Math.ceil(view.height * view.ratio));
  ctx.setTransform(view.ratio, 0, 0, view.ratio, 0, 0);
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  for (const shape of shapes) {
    const points = screenPoints(shape.latLngs, view.m);
    if (points.length < 4 || outside(points, view, CASING.weight)) continue;
    const trace = () => {
      ctx.beginPath();
      ctx.moveTo(points[0], points[1]);
      for (let i = 2; i < points.length; i += 2) ctx.lineTo(points[i], points[i + 1]);
    };
    trace();
    ctx.globalAlpha = CASING.opacity;
    ctx.lineWidth = CASING.weight;
    ctx.strokeStyle = CASING.color;
    ctx.stroke();
    trace();
    ctx.globalAlpha = LINE.opacity;
    ctx.lineWidth = LINE.weight;
    ctx.strokeStyle = shape.color;
    ctx.stroke();
  }
}
