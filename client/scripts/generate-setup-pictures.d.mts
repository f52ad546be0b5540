export const pictureDir: string;
export const WIDTH: number;
export const HEIGHT: number;
export const PICTURE_NAMES: string[];
export const PICTURE_DESCRIPTION: string;
export const BADGE_TEXT_LINE: string;
/** RGB pixels, row by row, of the named setup picture. */
export function renderPicture(name: string): Buffer;
export function encodePicture(name: string, rgb: Buffer): Buffer;
export function readPicture(png: Buffer): {
  width: number;
  height: number;
  texts: Record<string, string>;
  rows: Buffer;
};
