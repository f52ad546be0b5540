// Writes what the download-host stand-in serves in its "newer" scenario into a folder: the
// revision document, the index document it announces, and the headers both came with
// (headers.json, [name, value] pairs), for the window test's HTTPS host to serve the same.
//   node download_documents.mjs <out-dir>
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { packagedIndexFromFiles } from '../../stand-ins/download-host/packagedIndex.mjs';
import { INDEX_PATH, REVISION_PATH, startDownloadHost } from '../../stand-ins/download-host/server.mjs';

const out = process.argv[2];
if (!out) {
  console.error('usage: download_documents.mjs <out-dir>');
  process.exit(2);
}
const packaged = join(dirname(fileURLToPath(import.meta.url)), '../../client/src/data/packaged');
const host = await startDownloadHost({ baseIndex: packagedIndexFromFiles(packaged), defaultScenario: 'newer' });
try {
  mkdirSync(out, { recursive: true });
  // Headers the documents' meaning depends on; the transfer's own ones are the serving host's.
  const kept = /^(access-control-|content-type$|cache-control$|x-content-type-options$)/;
  let headers = null;
  for (const path of [REVISION_PATH, INDEX_PATH]) {
    const response = await fetch(host.url + path, { headers: { origin: 'halvane://app.halvane.invalid' } });
    if (!response.ok) throw new Error(`${path}: ${response.status}`);
    writeFileSync(join(out, path.slice(path.lastIndexOf('/') + 1)), Buffer.from(await response.arrayBuffer()));
    headers ??= [...response.headers].filter(([name]) => kept.test(name));
  }
  writeFileSync(join(out, 'headers.json'), `${JSON.stringify(headers)}\n`);
} finally {
  await host.close();
}
