#!/usr/bin/env node
// Draws the product mark (a folded map in pale sage on a dark green rounded square, with a
// blue-grey route and a gold ring marker) as square RGBA PNGs. Pure arithmetic, no randomness:
// the same bytes on every run. The PNG writer and the shape tests also draw the setup pictures.
//
//   node scripts/generate-icons.mjs          write public/icons/app-192.png and app-512.png
//   node scripts/generate-icons.mjs --check  fail when the stored files differ
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const iconDir = resolve(here, '..', 'public', 'icons');
export const ICON_SIZES = [192, 512];

const BACKGROUND = [0x1c, 0x3a, 0x30];
const SAGE = [0xc9, 0xd8, 0xbd];
const SAGE_FOLD = [0xa9, 0xbc, 0x9c];
const ROUTE = [0x6f, 0x87, 0x9c];
const GOLD = [0xd9, 0xa9, 0x3a];

function insideRoundedSquare(x, y, radius) {
  const cx = Math.min(Math.max(x, radius), 1 - radius);
  const cy = Math.min(Math.max(y, radius), 1 - radius);
  return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2;
}

/** Even-odd test of a point against a polygon given as [x, y] corners. */
export function insidePolygon(x, y, polygon) {
  let inside = false;
  for (let i = 0, j = polygon.length - 1; i < polygon.length; j = i++) {
    const [xi, yi] = polygon[i];
    const [xj, yj] = polygon[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

export function distanceToSegment(x, y, [ax, ay], [bx, by]) {
  const dx = bx - ax;
  const dy = by - ay;
  const t = Math.min(1, Math.max(0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(x - (ax + t * dx), y - (ay + t * dy));
}

const panels = [
  {
    color: SAGE,
    quad: [
      [0.2, 0.27],
      [0.4, 0.21],
      [0.4, 0.73],
      [0.2, 0.79],
    ],
  },
  {
    color: SAGE_FOLD,
    quad: [
      [0.4, 0.21],
      [0.6, 0.27],
      [0.6, 0.79],
      [0.4, 0.73],
    ],
  },
  {
    color: SAGE,
    quad: [
      [0.6, 0.27],
      [0.8, 0.21],
      [0.8, 0.73],
      [0.6, 0.79],
    ],
  },
];
const route = [
  [0.28, 0.66],
  [0.42, 0.52],
  [0.53, 0.6],
  [0.66, 0.43],
];
const ring = { x: 0.68, y: 0.37, outer: 0.085, inner: 0.045 };

/** Colour and coverage of one sample point in unit coordinates, or null outside the mark. */
function sample(x, y) {
  if (!insideRoundedSquare(x, y, 0.2)) return null;
  const ringDistance = Math.hypot(x - ring.x, y - ring.y);
  if (ringDistance <= ring.outer && ringDistance >= ring.inner) return GOLD;
  for (let i = 1; i < route.length; i++) {
    if (distanceToSegment(x, y, route[i - 1], route[i]) <= 0.022) return ROUTE;
  }
  for (const panel of panels) if (insidePolygon(x, y, panel.quad)) return panel.color;
  return BACKGROUND;
}

/** RGBA pixels with 4 x 4 supersampling for smooth edges. */
export function renderIcon(size) {
  const grid = 4;
  const pixels = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0,
        g = 0,
        b = 0,
        covered = 0;
      for (let sy = 0; sy < grid; sy++) {
        for (let sx = 0; sx < grid; sx++) {
          const colour = sample((px + (sx + 0.5) / grid) / size, (py + (sy + 0.5) / grid) / size);
          if (colour === null) continue;
          r += colour[0];
          g += colour[1];
          b += colour[2];
          covered++;
        }
      }
      const offset = (py * size + px) * 4;
      if (covered > 0) {
        pixels[offset] = Math.round(r / covered);
        pixels[offset + 1] = Math.round(g / covered);
        pixels[offset + 2] = Math.round(b / covered);
        pixels[offset + 3] = Math.round((covered * 255) / (grid * grid));
      }
    }
  }
  return pixels;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

const textChunk = (keyword, value) =>
  chunk('tEXt', Buffer.concat([Buffer.from(keyword, 'latin1'), Buffer.from([0]), Buffer.from(value, 'latin1')]));

/**
 * An 8-bit PNG of `width` x `height` pixels, RGBA (4 channels) or RGB (3), unfiltered rows;
 * `texts` become tEXt entries in their order. A square RGBA icon needs only the first two.
 */
export function encodePng(width, pixels, { height = width, channels = 4, texts = {} } = {}) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = channels === 4 ? 6 : 2; // colour type RGBA or RGB
  const stride = width * channels;
  const rows = Buffer.alloc(height * (stride + 1));
  for (let y = 0; y < height; y++) pixels.copy(rows, y * (stride + 1) + 1, y * stride, (y + 1) * stride);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    ...Object.entries(texts).map(([keyword, value]) => textChunk(keyword, value)),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/**
 * Writes each [file, bytes] pair, or with --check on the command line only compares them with the
 * stored files (by `same`) and exits with 1 when any is missing or differs.
 */
export function writeOrCheck(outputs, same = (stored, made) => stored.equals(made)) {
  const check = process.argv.includes('--check');
  let stale = false;
  for (const [file, png] of outputs) {
    if (check) {
      let stored = null;
      try {
        stored = readFileSync(file);
      } catch {
        /* missing counts as stale */
      }
      if (stored === null || !same(stored, png)) {
        console.error(`${file} differs from the generator's output`);
        stale = true;
      }
    } else {
      mkdirSync(dirname(file), { recursive: true });
      writeFileSync(file, png);
      console.log(`wrote ${file} (${png.length} bytes)`);
    }
  }
  if (stale) process.exit(1);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  writeOrCheck(ICON_SIZES.map((size) => [join(iconDir, `app-${size}.png`), encodePng(size, renderIcon(size))]));
}
