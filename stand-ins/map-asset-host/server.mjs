#!/usr/bin/env node
// Loopback stand-in for the community map-asset host. Serves, under /maps/:
//   <template prefix>/<z>/<x>/<y>.png  a solid tile in a colour fixed by the prefix (one per floor),
//                                      for any zoom and any tile index, negative ones included;
//   svg/<File>.svg                     the packaged artwork files, byte for byte.
// Path prefixes select other behaviour:
//   /tampered/<variant>/maps/svg/<File>.svg  wrong-bytes | missing-floor | attacks
//   /404/maps/...                            every request answers 404
//   /slow/<ms>/maps/...                      the normal answer after a delay
// Usage: node server.mjs [--port N] [--host 127.0.0.1] [--artwork DIR]; prints {"port":N} once listening.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const defaultArtwork = resolve(here, '../../client/src/data/artwork');

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'ascii');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

/** A size × size RGB PNG in one colour with a darker one-pixel border. */
export function solidPng(size, [r, g, b]) {
  const row = 1 + size * 3;
  const raw = Buffer.alloc(row * size);
  for (let y = 0; y < size; y++) {
    raw[y * row] = 0;
    for (let x = 0; x < size; x++) {
      const edge = x === 0 || y === 0 || x === size - 1 || y === size - 1;
      const o = y * row + 1 + x * 3;
      raw[o] = edge ? r >> 1 : r;
      raw[o + 1] = edge ? g >> 1 : g;
      raw[o + 2] = edge ? b >> 1 : b;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** The colour of a tile template: stable per prefix, so each floor has its own. */
export function floorColor(prefix) {
  let h = 2166136261;
  for (const ch of prefix) h = Math.imul(h ^ ch.charCodeAt(0), 16777619) >>> 0;
  const hue = h % 360;
  const s = 0.55;
  const l = 0.45;
  const k = (n) => (n + hue / 30) % 12;
  const a = s * Math.min(l, 1 - l);
  const f = (n) => Math.round(255 * (l - a * Math.max(-1, Math.min(k(n) - 3, 9 - k(n), 1))));
  return [f(0), f(8), f(4)];
}

/** The Lab's tiles are 175 pixels; every other template uses 256. */
export function tileSizeFor(prefix) {
  return prefix.startsWith('labs') ? 175 : 256;
}

function tamper(variant, text) {
  switch (variant) {
    case 'wrong-bytes':
      return `${text}\n<!-- altered -->\n`;
    case 'missing-floor':
      // Rename every floor group so none of the manifest's floors is found.
      return text.replace(/<g id="([^"]+)"/g, '<g id="renamed-$1"');
    case 'attacks':
      return text.replace(
        /<svg([^>]*)>/,
        '<svg$1 onload="window.__halvaneAttack=1">' +
          '<script>window.__halvaneAttack=2</script>' +
          '<foreignObject width="10" height="10"><div xmlns="http://www.w3.org/1999/xhtml" onclick="window.__halvaneAttack=3">x</div></foreignObject>' +
          '<a href=" JaVaScRiPt:window.__halvaneAttack=4"><rect width="5" height="5"/></a>' +
          '<a xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="http://127.0.0.1:9/evil-link"><rect width="5" height="5"/></a>' +
          '<image href="http://127.0.0.1:9/evil-pixel.png" width="1" height="1"/>' +
          '<set attributeName="onclick" to="window.__halvaneAttack=5"/>' +
          // XHTML placed inside the SVG, image functions, URL-valued animation
          // and a style sheet aimed at the page around the artwork.
          '<h:meta xmlns:h="http://www.w3.org/1999/xhtml" http-equiv="refresh" content="0;url=http://127.0.0.1:9/evil-away"/>' +
          '<h:img xmlns:h="http://www.w3.org/1999/xhtml" src="http://127.0.0.1:9/evil-img.png" srcset="http://127.0.0.1:9/evil-srcset.png 2x"/>' +
          '<h:video xmlns:h="http://www.w3.org/1999/xhtml" poster="http://127.0.0.1:9/evil-poster.png"/>' +
          '<h:audio xmlns:h="http://www.w3.org/1999/xhtml" src="http://127.0.0.1:9/evil-audio.mp3"/>' +
          '<h:input xmlns:h="http://www.w3.org/1999/xhtml" type="image" src="http://127.0.0.1:9/evil-input.png"/>' +
          '<h:frame xmlns:h="http://www.w3.org/1999/xhtml" src="http://127.0.0.1:9/evil-frame"/>' +
          '<rect width="5" height="5" style="fill: image-set(&quot;http://127.0.0.1:9/evil-image-set.png&quot; 1x)"/>' +
          '<rect width="5" height="5"><set attributeName="filter" to="url(http://127.0.0.1:9/evil-filter.svg#f)"/></rect>' +
          '<rect width="5" height="5"><animate attributeName="mask" values="none;url(http://127.0.0.1:9/evil-mask.svg#m)" dur="1s"/></rect>' +
          '<style>body{display:none} .map-view{visibility:hidden} rect{fill:#010203}</style>',
      );
    default:
      return null;
  }
}

export function startMapAssetHost({ port = 0, host = '127.0.0.1', artworkDir = defaultArtwork } = {}) {
  const tileCache = new Map();
  const stats = { requests: 0, tiles: 0, svgs: 0 };

  async function answer(pathname) {
    let path = pathname;
    let variant = null;
    let delay = 0;
    if (path.startsWith('/404/')) return { status: 404, type: 'text/plain', body: 'not found\n' };
    const slow = /^\/slow\/(\d+)(\/.*)$/.exec(path);
    if (slow) {
      delay = Math.min(Number(slow[1]), 60_000);
      path = slow[2];
    }
    const tampered = /^\/tampered\/([a-z-]+)(\/.*)$/.exec(path);
    if (tampered) {
      variant = tampered[1];
      path = tampered[2];
    }
    if (delay) await new Promise((done) => setTimeout(done, delay));

    const tile = /^\/maps\/(.+)\/(-?\d+)\/(-?\d+)\/(-?\d+)\.png$/.exec(path);
    if (tile && !variant) {
      const prefix = tile[1];
      let png = tileCache.get(prefix);
      if (!png) {
        png = solidPng(tileSizeFor(prefix), floorColor(prefix));
        tileCache.set(prefix, png);
      }
      stats.tiles += 1;
      return { status: 200, type: 'image/png', body: png };
    }
    const svg = /^\/maps\/svg\/([A-Za-z0-9]+\.svg)$/.exec(path);
    if (svg) {
      let text;
      try {
        text = await readFile(join(artworkDir, svg[1]), 'utf8');
      } catch {
        return { status: 404, type: 'text/plain', body: 'not found\n' };
      }
      const body = variant ? tamper(variant, text) : text;
      if (body === null) return { status: 404, type: 'text/plain', body: 'unknown variant\n' };
      stats.svgs += 1;
      return { status: 200, type: 'image/svg+xml', body };
    }
    return { status: 404, type: 'text/plain', body: 'not found\n' };
  }

  const server = createServer((req, res) => {
    stats.requests += 1;
    const url = new URL(req.url ?? '/', 'http://stand-in');
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    answer(decodeURIComponent(url.pathname)).then(
      ({ status, type, body }) => {
        res.writeHead(status, {
          'Content-Type': type,
          'Access-Control-Allow-Origin': '*',
          'Cache-Control': 'no-store',
        });
        res.end(req.method === 'HEAD' ? undefined : body);
      },
      () => res.writeHead(500).end(),
    );
  });

  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => {
      const address = server.address();
      done({
        port: address.port,
        url: `http://${host}:${address.port}`,
        stats,
        close: () => new Promise((closed) => server.close(() => closed())),
      });
    });
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const i = args.indexOf(`--${name}`);
    return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
  };
  const host = await startMapAssetHost({
    port: Number(option('port', '0')),
    host: option('host', '127.0.0.1'),
    artworkDir: resolve(option('artwork', defaultArtwork)),
  });
  process.stdout.write(`${JSON.stringify({ port: host.port, url: host.url })}\n`);
  const stop = () => host.close().then(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}
