// Messages between the map and its stroke-drawing worker.
import type { StrokeView } from './strokeRaster';

export type StrokeWorkerMessage =
  | { readonly kind: 'canvas'; readonly canvas: OffscreenCanvas }
  /** Strokes added or changed, strokes gone, and the drawing order of all of them. */
  | {
      readonly kind: 'strokes';
      readonly set: readonly { id: string; color: string; latLngs: Float64Array }[];
      readonly remove: readonly string[];
      readonly order: string[];
    }
  /** Draw for this view; answered with the same sequence number once drawn. */
  | { readonly kind: 'view'; readonly seq: number; readonly view: StrokeView };

export type StrokeWorkerReply = { readonly kind: 'drawn'; readonly seq: number };
