// Builds and serves the MapView test page and starts the map-asset stand-in.
import { join } from 'node:path';
import { build, preview } from 'vite';
import { startMapAssetHost, type MapAssetHost } from '../../stand-ins/map-asset-host/server.mjs';
import { buildDir, clientRoot } from './support';

export interface MapTestRig {
  readonly pageUrl: string;
  readonly assets: MapAssetHost;
  close(): Promise<void>;
}

export async function startMapTestRig(): Promise<MapTestRig> {
  const configFile = join(clientRoot, 'e2e', 'vite.map-test.config.ts');
  const outDir = join(buildDir, 'map-test-page');
  await build({ configFile, build: { outDir }, logLevel: 'warn' });
  const server = await preview({ configFile, build: { outDir }, preview: { host: '127.0.0.1', port: 0, strictPort: false }, logLevel: 'warn' });
  const address = server.httpServer.address();
  if (address === null || typeof address === 'string') throw new Error('test page server has no port');
  const assets = await startMapAssetHost();
  return {
    pageUrl: `http://127.0.0.1:${address.port}/map-test.html?assets=${encodeURIComponent(assets.url)}`,
    assets,
    close: async () => {
      await assets.close();
      await new Promise<void>((done) => server.httpServer.close(() => done()));
    },
  };
}
