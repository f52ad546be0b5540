import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { inflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { encodePng, ICON_SIZES, renderIcon } from '../../scripts/generate-icons.mjs';

const iconDir = resolve(__dirname, '..', '..', 'public', 'icons');

/** The image rows of a PNG (filter byte first), whatever deflate settings wrote them. */
function decodedRows(png: Buffer): Buffer {
  const data: Buffer[] = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('ascii', at + 4, at + 8) === 'IDAT') data.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  return inflateSync(Buffer.concat(data));
}

describe('app icons', () => {
  // Rendering and deflating the 512 px icon takes seconds on a loaded machine.
  it.each(ICON_SIZES)(
    'the stored %i px icon is the generator output: a square RGBA PNG',
    (size) => {
      const stored = readFileSync(join(iconDir, `app-${size}.png`));
      expect(decodedRows(stored).equals(decodedRows(encodePng(size, renderIcon(size))))).toBe(true);
      expect(stored.subarray(1, 4).toString('ascii')).toBe('PNG');
      expect([stored.readUInt32BE(16), stored.readUInt32BE(20), stored[24], stored[25]]).toEqual([size, size, 8, 6]);
    },
    30_000,
  );

  it('is transparent outside the rounded corners and opaque inside', () => {
    const size = 192;
    const pixels = renderIcon(size);
    const alpha = (x: number, y: number) => pixels[(y * size + x) * 4 + 3];
    expect(alpha(0, 0)).toBe(0);
    expect(alpha(size - 1, size - 1)).toBe(0);
    expect(alpha(size / 2, 4)).toBe(255);
  });
});
