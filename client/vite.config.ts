import { createHash } from 'node:crypto';
import { gzipSync } from 'node:zlib';
import { defineConfig, loadEnv, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
// The config and the app modules it loads name each imported file with its extension, and each JSON import with its
// type, so they load as plain Node modules do; Vite's config loader lists any import that does not.
import { assemblePackagedIndex } from './src/data/assembleIndex.ts';
import { packagedDatasets } from './src/data/packagedDatasets.ts';
import { packagedIndexFileText } from './src/data/packagedIndexFile.ts';
import { mapAssetHost } from './src/data/hosts.ts';
import { serviceOrigins, serviceOriginsFile } from './src/platform/serviceOrigins.ts';

// The desktop shell's content policy lets pages reach only these origins.
function serviceOriginsPlugin(env: Record<string, string>): Plugin {
  return {
    name: 'halvane-service-origins',
    generateBundle() {
      const origins = serviceOrigins({
        web: [
          env.VITE_HALVANE_DATA_REVISION_URL,
          env.VITE_HALVANE_DATA_INDEX_URL,
          env.VITE_HALVANE_UPDATE_MANIFEST_URL,
          env.VITE_HALVANE_MAP_ASSET_URL,
        ],
        sockets: [env.VITE_ROOM_SERVER_URL],
        hosts: [mapAssetHost],
      });
      this.emitFile({
        type: 'asset',
        fileName: serviceOriginsFile,
        source: `${JSON.stringify({ origins }, null, 2)}\n`,
      });
    },
  };
}

// Leaflet is a chunk of its own that start-up asks for at once: the entry page names it (and its style sheet) ahead
// of the start-up script, so the browser asks for the largest file first.
function leafletPreloadPlugin(): Plugin {
  return {
    name: 'halvane-leaflet-preload',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html, ctx) {
        const files = Object.values(ctx.bundle ?? {});
        const script = files.find(
          (file) =>
            file.type === 'chunk' && file.moduleIds.some((id) => /[\\/]leaflet[\\/]dist[\\/]leaflet-src\.js$/.test(id)),
        );
        const sheet = files.find(
          (file) =>
            file.type === 'asset' &&
            file.originalFileNames.some((name) => /leaflet[\\/]dist[\\/]leaflet\.css$/.test(name)),
        );
        if (!script) throw new Error('the Leaflet chunk is missing from the build');
        const links = [
          `<link rel="modulepreload" crossorigin href="./${script.fileName}">`,
          ...(sheet ? [`<link rel="preload" as="style" crossorigin href="./${sheet.fileName}">`] : []),
        ];
        const at = html.indexOf('<script type="module"');
        if (at < 0) throw new Error('the entry page has no start-up script');
        return `${html.slice(0, at)}${links.join('\n    ')}\n    ${html.slice(at)}`;
      },
    },
  };
}

// The packaged index is assembled and validated once, here, instead of on every start: the build writes it as one
// gzip file named by its digest and records the SHA-256 of the file's bytes and of its text in the module that names
// it. The page takes the file only when it has one of those digests (the text's where a host's gzip encoding has
// unpacked it already), so it runs on nothing the validator has not accepted; a build whose index the validator
// rejects fails.
function packagedIndexPlugin(): Plugin {
  return {
    name: 'halvane-packaged-index',
    apply: 'build',
    enforce: 'pre',
    load(id) {
      if (!/[\\/]src[\\/]data[\\/]builtIndex\.ts$/.test(id)) return null;
      const text = packagedIndexFileText({
        index: assemblePackagedIndex(packagedDatasets),
        artworkCredits: packagedDatasets.mapSource.svgMapSource,
        aerialCredits: packagedDatasets.mapSource.aerialMapSource,
      });
      const sha256 = createHash('sha256').update(text, 'utf8').digest('hex');
      // Gzip: a seventh of the bytes, which start-up receives far sooner than it would the whole text.
      const gzip = gzipSync(text, { level: 9 });
      const gzipSha256 = createHash('sha256').update(gzip).digest('hex');
      const file = `packaged-index-${sha256.slice(0, 12)}.json.gz`;
      this.emitFile({ type: 'asset', fileName: `assets/${file}`, source: gzip });
      return `export const builtIndex = ${JSON.stringify({ file, sha256, gzipSha256 })};\n`;
    },
  };
}

// Start-up asks for a few files instead of a dozen small ones. The entry page's chunk holds every module it imports
// itself; the app's root chunk holds every other module the root needs at start, even where a dialog that loads
// later shares it. What the entry loads on demand before the app (Leaflet, the first map's artwork code) stays apart.
function startupChunks(root: RegExp) {
  const entryModules = new Set<string>();
  const rootModules = new Set<string>();
  const plugin: Plugin = {
    name: 'halvane-startup-chunks',
    apply: 'build',
    buildEnd() {
      const closure = (ids: readonly string[], into = new Set<string>()) => {
        const stack = [...ids];
        while (stack.length > 0) {
          const id = stack.pop()!;
          if (into.has(id)) continue;
          into.add(id);
          stack.push(...(this.getModuleInfo(id)?.importedIds ?? []));
        }
        return into;
      };
      const all = [...this.getModuleIds()];
      const rootId = all.find((id) => root.test(id));
      entryModules.clear();
      rootModules.clear();
      // A build of some other entry (a test's) is split as it comes.
      if (!rootId) return;
      const entry = closure(all.filter((id) => this.getModuleInfo(id)?.isEntry));
      const beforeRoot = new Set(entry);
      for (const id of entry) {
        const lazy = this.getModuleInfo(id)?.dynamicallyImportedIds ?? [];
        closure(
          lazy.filter((dynamic) => dynamic !== rootId),
          beforeRoot,
        );
      }
      for (const id of entry) entryModules.add(id);
      for (const id of closure([rootId])) if (!beforeRoot.has(id)) rootModules.add(id);
    },
  };
  // Each group takes only its own modules, never their imports: those stay in the chunk that loads them first.
  const groups = [
    { name: 'index', test: (id: string) => entryModules.has(id), includeDependenciesRecursively: false, priority: 1 },
    { name: 'AppRoot', test: (id: string) => rootModules.has(id), includeDependenciesRecursively: false },
  ];
  return { plugin, groups };
}

const chunks = startupChunks(/[\\/]src[\\/]app[\\/]AppRoot\.tsx$/);

export default defineConfig(({ mode }) => ({
  plugins: [
    react(),
    packagedIndexPlugin(),
    leafletPreloadPlugin(),
    chunks.plugin,
    serviceOriginsPlugin({ ...loadEnv(mode, process.cwd(), 'VITE_'), ...process.env } as Record<string, string>),
  ],
  // Relative base: the same build is served from a web origin and from the desktop shell's asset scheme.
  base: './',
  build: {
    outDir: 'dist',
    // Artwork bytes are digest-checked at run time, so no asset may be inlined as a data URL.
    assetsInlineLimit: 0,
    sourcemap: false,
    // The app's own chunk (about 400 KB) is one file on purpose: start-up needs all of it.
    chunkSizeWarningLimit: 2500,
    rolldownOptions: {
      // Timing notes about slow plugins appear only on a loaded machine; they are not faults.
      checks: { bundlerTimings: false },
      output: { codeSplitting: { groups: chunks.groups } },
    },
  },
  server: { host: '127.0.0.1' },
  preview: { host: '127.0.0.1' },
}));
