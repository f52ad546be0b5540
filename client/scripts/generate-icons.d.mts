export const ICON_SIZES: number[];
/** RGBA pixels, row by row, of the product mark at the given square size. */
export function renderIcon(size: number): Buffer;
export function encodePng(size: number, rgba: Buffer): Buffer;
