// Holds the map's strokes and draws them onto the canvas the page handed over, so
// rasterising thousands of round-joined segments never blocks the page.
import { drawStrokeShapes, type StrokeShape, type StrokeView } from './strokeRaster';
import type { StrokeWorkerMessage, StrokeWorkerReply } from './strokeWorkerProtocol';

const post = (message: StrokeWorkerReply) =>
  (self as unknown as { postMessage(message: StrokeWorkerReply): void }).postMessage(message);

let canvas: OffscreenCanvas | null = null;
const shapes = new Map<string, StrokeShape>();
let order: string[] = [];
let pending: { seq: number; view: StrokeView } | null = null;
let current: { seq: number; view: StrokeView } | null = null;
let scheduled = false;

function draw(): void {
  scheduled = false;
  const next = pending;
  pending = null;
  if (!canvas || !next) return;
  const { view } = next;
  const width = Math.max(1, Math.round(view.width * view.ratio));
  const height = Math.max(1, Math.round(view.height * view.ratio));
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  const list: StrokeShape[] = [];
  for (const id of order) {
    const shape = shapes.get(id);
    if (shape) list.push(shape);
  }
  drawStrokeShapes(ctx, list, view);
  post({ kind: 'drawn', seq: next.seq });
}

// Views arriving faster than they can be drawn collapse into the latest.
function schedule(): void {
  if (scheduled) return;
  scheduled = true;
  setTimeout(draw, 0);
}

self.onmessage = (event: MessageEvent<StrokeWorkerMessage>) => {
  const message = event.data;
  if (message.kind === 'canvas') {
    canvas = message.canvas;
  } else if (message.kind === 'strokes') {
    for (const id of message.remove) shapes.delete(id);
    for (const item of message.set) shapes.set(item.id, { color: item.color, latLngs: item.latLngs });
    order = message.order;
    pending ??= current;
  } else {
    pending = current = { seq: message.seq, view: message.view };
  }
  schedule();
};
