#!/usr/bin/env node
// Loopback stand-in for the download host: serves the data-index revision document
// and the index document, in a set of scenarios that tests pick by path prefix:
//
//   /data/v2/production-data-index-revision.json             default scenario
//   /<scenario>/data/v2/production-data-index-revision.json  that scenario
//   (and the same with production-data-index.json)
//
// The documents are built from a base index (the packaged index of the build under
// test). No path reaches the file system; only GET, HEAD and OPTIONS are served.
//
//   node server.mjs [--index <base-index.json>] [--port 0] [--scenario same]
// Without --index the base is the client's packaged index, assembled from its dataset files.
// prints "download-host listening on http://127.0.0.1:<port>" once ready.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { packagedIndexFromFiles } from './packagedIndex.mjs';

export const REVISION_PATH = '/data/v2/production-data-index-revision.json';
export const INDEX_PATH = '/data/v2/production-data-index.json';

const sha256 = (text) => createHash('sha256').update(text, 'utf8').digest('hex');

/** A copy of `base` announcing other revisions, changed further by `change`. */
function nextIndex(base, change = () => {}) {
  const index = structuredClone(base);
  index.mapDataRevision = `${base.mapDataRevision}-next`;
  index.taskDataRevision = `${base.taskDataRevision}-next`;
  index.revision = `${index.mapDataRevision}/${index.taskDataRevision}`;
  change(index);
  return index;
}

const revisionOf = (index, text, extra = {}) =>
  JSON.stringify({ mapDataRevision: index.mapDataRevision, taskDataRevision: index.taskDataRevision, indexSha256: sha256(text), ...extra });

/**
 * Each scenario answers the two documents: { status, body } or a special kind
 * ('endless' sends headers and never finishes, 'silent' never answers,
 * 'oversized' streams more bytes than any client should accept).
 */
export function buildScenarios(base) {
  const baseText = JSON.stringify(base);
  const next = nextIndex(base);
  const nextText = JSON.stringify(next);
  const ok = (body) => ({ status: 200, body });
  const withIndex = (index) => {
    const text = JSON.stringify(index);
    return { revision: ok(revisionOf(next, text)), index: ok(text) };
  };
  const byteOff = nextText.replace('"status":"available"', '"status":"available" ');
  return {
    same: { revision: ok(revisionOf(base, baseText)), index: ok(baseText) },
    newer: { revision: ok(revisionOf(next, nextText)), index: ok(nextText) },
    'one-byte-off': { revision: ok(revisionOf(next, nextText)), index: ok(byteOff) },
    'revision-503': { revision: { status: 503, body: '{"error":"maintenance"}' }, index: ok(nextText) },
    'index-404': { revision: ok(revisionOf(next, nextText)), index: { status: 404, body: '{"error":"not found"}' } },
    'digest-missing': { revision: ok(JSON.stringify({ mapDataRevision: next.mapDataRevision, taskDataRevision: next.taskDataRevision })), index: ok(nextText) },
    'digest-uppercase': { revision: ok(revisionOf(next, nextText, { indexSha256: sha256(nextText).toUpperCase() })), index: ok(nextText) },
    'classification-1': withIndex(nextIndex(base, (ix) => (ix.spawnClassificationVersion = 1))),
    unavailable: withIndex(nextIndex(base, (ix) => (ix.status = 'unavailable'))),
    'revision-mismatch': withIndex(nextIndex(base, (ix) => (ix.mapDataRevision = `${base.mapDataRevision}-other`))),
    'revision-not-json': { revision: ok('<html>maintenance</html>'), index: ok(nextText) },
    'index-not-json': { revision: ok(revisionOf(next, '<html>')), index: ok('<html>') },
    'revision-oversized': { revision: { kind: 'oversized', bytes: 70 * 1024 }, index: ok(nextText) },
    'index-oversized': { revision: ok(revisionOf(next, nextText)), index: { kind: 'oversized', bytes: 17 * 1024 * 1024 } },
    'revision-silent': { revision: { kind: 'silent' }, index: ok(nextText) },
    'index-endless': { revision: ok(revisionOf(next, nextText)), index: { kind: 'endless' } },
  };
}

function baseHeaders() {
  return {
    'Access-Control-Allow-Origin': '*',
    'Access-Control-Allow-Methods': 'GET, HEAD, OPTIONS',
    'Cache-Control': 'no-cache',
    'X-Content-Type-Options': 'nosniff',
  };
}

/** Splits a request path into a known scenario and document, or null. */
export function routeFor(pathname, defaultScenario, scenarios) {
  for (const [suffix, doc] of [[REVISION_PATH, 'revision'], [INDEX_PATH, 'index']]) {
    if (pathname === suffix) return { scenario: defaultScenario, doc };
    if (pathname.endsWith(suffix)) {
      const name = pathname.slice(1, pathname.length - suffix.length);
      if (Object.prototype.hasOwnProperty.call(scenarios, name)) return { scenario: name, doc };
    }
  }
  return null;
}

/** Starts the host on 127.0.0.1; resolves once it listens. */
export function startDownloadHost({ baseIndex, port = 0, defaultScenario = 'same' }) {
  const scenarios = buildScenarios(baseIndex);
  if (!Object.prototype.hasOwnProperty.call(scenarios, defaultScenario)) throw new Error(`unknown scenario "${defaultScenario}"`);
  const sockets = new Set();
  const requests = [];
  const server = createServer((req, res) => {
    const headers = baseHeaders();
    let url;
    try {
      url = new URL(req.url ?? '/', 'http://127.0.0.1');
    } catch {
      res.writeHead(400, headers).end();
      return;
    }
    requests.push(`${req.method} ${url.pathname}`);
    if (req.method === 'OPTIONS') {
      res.writeHead(204, headers).end();
      return;
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { ...headers, Allow: 'GET, HEAD, OPTIONS' }).end();
      return;
    }
    const route = routeFor(url.pathname, defaultScenario, scenarios);
    if (route === null) {
      res.writeHead(404, { ...headers, 'Content-Type': 'application/json' }).end('{"error":"not found"}');
      return;
    }
    const answer = scenarios[route.scenario][route.doc];
    const json = { ...headers, 'Content-Type': 'application/json; charset=utf-8' };
    if (answer.kind === 'silent') return; // the socket stays open until the client gives up
    if (answer.kind === 'endless') {
      res.writeHead(200, json);
      res.write('{"revision":');
      return;
    }
    if (answer.kind === 'oversized') {
      res.writeHead(200, json);
      const chunk = Buffer.alloc(64 * 1024, 0x20);
      let sent = 0;
      const pump = () => {
        while (sent < answer.bytes) {
          sent += chunk.length;
          if (!res.write(chunk)) {
            res.once('drain', pump);
            return;
          }
        }
        res.end();
      };
      pump();
      return;
    }
    const body = Buffer.from(answer.body, 'utf8');
    const etag = `"${createHash('sha256').update(body).digest('hex').slice(0, 32)}"`;
    if (answer.status === 200 && req.headers['if-none-match'] === etag) {
      res.writeHead(304, { ...headers, ETag: etag }).end();
      return;
    }
    res.writeHead(answer.status, { ...json, 'Content-Length': body.length, ...(answer.status === 200 ? { ETag: etag } : {}) });
    res.end(req.method === 'HEAD' ? undefined : body);
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  return new Promise((resolveStart, rejectStart) => {
    server.once('error', rejectStart);
    server.listen(port, '127.0.0.1', () => {
      const address = server.address();
      const url = `http://127.0.0.1:${address.port}`;
      resolveStart({
        url,
        requests,
        scenarioNames: Object.keys(scenarios),
        close: () =>
          new Promise((done) => {
            for (const socket of sockets) socket.destroy();
            server.close(() => done());
          }),
      });
    });
  });
}

function parseArgs(argv) {
  const args = { port: 0, scenario: 'same', index: null };
  for (let i = 0; i < argv.length; i += 1) {
    const flag = argv[i];
    const value = argv[i + 1];
    if (flag === '--port') args.port = Number(value);
    else if (flag === '--scenario') args.scenario = value;
    else if (flag === '--index') args.index = value;
    else throw new Error(`unknown option ${flag}`);
    i += 1;
  }
  if (!Number.isInteger(args.port) || args.port < 0 || args.port > 65535) throw new Error('--port must be 0..65535');
  return args;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    const args = parseArgs(process.argv.slice(2));
    const packagedDir = join(dirname(fileURLToPath(import.meta.url)), '../../client/src/data/packaged');
    const baseIndex = args.index === null ? packagedIndexFromFiles(packagedDir) : JSON.parse(readFileSync(args.index, 'utf8'));
    const host = await startDownloadHost({ baseIndex, port: args.port, defaultScenario: args.scenario });
    console.log(`download-host listening on ${host.url}`);
    const stop = () => host.close().then(() => process.exit(0));
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
  } catch (error) {
    console.error(`download-host: ${error instanceof Error ? error.message : String(error)}`);
    process.exit(2);
  }
}
