export const ICON_SIZES: number[];
/** RGBA pixels, row by row, of the product mark at the given square size. */
export function renderIcon(size: number): Buffer;
/** An 8-bit PNG, RGBA unless `channels` is 3; `height` defaults to `width`; `texts` become tEXt entries. */
export function encodePng(
  width: number,
  pixels: Buffer,
  options?: { height?: number; channels?: 3 | 4; texts?: Record<string, string> },
): Buffer;
export function insidePolygon(x: number, y: number, polygon: readonly (readonly [number, number])[]): boolean;
export function distanceToSegment(
  x: number,
  y: number,
  a: readonly [number, number],
  b: readonly [number, number],
): number;
/** Writes each [file, bytes] pair, or with --check compares them with the stored files (exit 1 on a difference). */
export function writeOrCheck(
  outputs: readonly (readonly [string, Buffer])[],
  same?: (stored: Buffer, made: Buffer) => boolean,
): void;
