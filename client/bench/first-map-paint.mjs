#!/usr/bin/env node
// Cold-start benchmark: time from navigation to the first painted map illustration, and to a workspace ready for use
// (panels drawn, a pin placed with an armed tool), the built app against a bare page that shows Leaflet 1.9.4 with the
// same SVG overlay. Runs are interleaved (app, bare, app, ...) in fresh browser contexts so both see the same machine
// load. Prints median and p90 of each and their ratios, plus the gzip size of every chunk of the build and which of
// them had loaded by each mark.
import { createServer } from 'node:http';
import { copyFileSync, mkdtempSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { pinnedChromium } from './pinnedChromium.mjs';

const clientRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const runs = Number(process.env.BENCH_RUNS ?? 10);
const skipBuild = process.argv.includes('--no-build');
// --dist=<folder>: measure an existing build (another revision, for a before/after comparison); implies --no-build.
const distArgument = process.argv.find((arg) => arg.startsWith('--dist='))?.slice('--dist='.length);
// --against=<folder>: a second build (say, the revision before a change) measured in the same interleaved runs, so a
// before/after comparison sees the same machine load on both sides.
const againstArgument = process.argv.find((arg) => arg.startsWith('--against='))?.slice('--against='.length);
// Chromium runs on two cores (BENCH_CPUS, a taskset list; "all" leaves it unpinned), as on the small machines it targets.
const cpuList = process.env.BENCH_CPUS ?? (cpus().length > 2 ? '0,1' : 'all');

const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

function serve(root) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = join(root, path);
    if (!file.startsWith(root)) {
      res.writeHead(403).end();
      return;
    }
    try {
      if (statSync(file).isDirectory()) file = join(file, 'index.html');
    } catch {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = readFileSync(file);
      res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

function files(dir, base = dir) {
  return readdirSync(dir).flatMap((name) => {
    const p = join(dir, name);
    return statSync(p).isDirectory() ? files(p, base) : [p.slice(base.length + 1)];
  });
}

function chunkTable(dist) {
  return files(dist)
    .filter((f) => /\.(js|css)$/.test(f))
    .map((f) => {
      const bytes = readFileSync(join(dist, f));
      return { file: f, raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length };
    })
    .sort((a, b) => b.gzip - a.gzip);
}

/** The bare page: Leaflet's own files and the SVG the app shows first, nothing else. */
function bareSite(svgPath) {
  const dir = mkdtempSync(join(tmpdir(), 'halvane-bare-'));
  const leaflet = join(clientRoot, 'node_modules', 'leaflet', 'dist');
  copyFileSync(join(leaflet, 'leaflet.js'), join(dir, 'leaflet.js'));
  copyFileSync(join(leaflet, 'leaflet.css'), join(dir, 'leaflet.css'));
  copyFileSync(svgPath, join(dir, 'map.svg'));
  writeFileSync(
    join(dir, 'index.html'),
    `<!doctype html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="leaflet.css"><style>html,body,#map{margin:0;height:100%}</style></head>
<body><div id="map"></div><script src="leaflet.js"></script><script>
const map = L.map('map', { crs: L.CRS.Simple, zoomSnap: 0 });
const bounds = [[0, 0], [1000, 1000]];
fetch('map.svg').then((r) => r.text()).then((text) => {
  const svg = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
  L.svgOverlay(svg, bounds).addTo(map);
  map.fitBounds(bounds);
});
</script></body></html>`,
  );
  return dir;
}

/** The app's own storage key and terms version, read from its source so the seed never drifts from them. */
function returningPlayer() {
  const source = readFileSync(join(clientRoot, 'src', 'preferences', 'preferences.ts'), 'utf8');
  const constant = (name) => new RegExp(`export const ${name} = '([^']+)'`).exec(source)?.[1];
  const key = constant('preferencesStorageKey'),
    termsVersion = constant('currentTermsVersion');
  if (!key || !termsVersion) throw new Error('preferences constants not found in src/preferences/preferences.ts');
  return {
    key,
    value: JSON.stringify({
      setupCompleted: true,
      termsAccepted: true,
      termsVersion,
      language: 'en',
      selectedMapId: 'customs',
      seEnabled: false,
    }),
  };
}

// Set before any page script: records when the first Leaflet SVG overlay has been painted, and (the app only) when
// the workspace is ready for use: both side panels drawn, a pin tool armed from the tool bar and a pin placed on the
// map with it, painted. The probe acts as a user would, as soon as each control is there: it presses the tool button
// once the panels and the tool bar are drawn, and the middle of the map once the button shows the tool armed (again
// each frame until the map has taken the press).
const paintProbe = () => {
  const painted = (name) =>
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        window[name] = performance.now();
      }),
    );
  let drawn = false,
    clicked = false,
    pressing = false,
    placed = false;
  const panelsDrawn = () =>
    ['.local-app .side-panel.left-panel', '.local-app .side-panel.right-panel'].every(
      (selector) => (document.querySelector(selector)?.childElementCount ?? 0) > 0,
    );
  const toolButton = () => document.querySelector('.local-app .manual-toolbar .tool-button.tool-pin');
  const press = () => {
    const map = document.querySelector('.local-app .map-view-leaflet');
    if (placed || map === null) return;
    const box = map.getBoundingClientRect();
    const init = {
      bubbles: true,
      cancelable: true,
      composed: true,
      pointerId: 1,
      pointerType: 'mouse',
      isPrimary: true,
      button: 0,
      clientX: box.left + box.width / 2,
      clientY: box.top + box.height / 2,
    };
    map.dispatchEvent(new PointerEvent('pointerdown', { ...init, buttons: 1 }));
    map.dispatchEvent(new PointerEvent('pointerup', { ...init, buttons: 0 }));
    requestAnimationFrame(press);
  };
  const observer = new MutationObserver(() => {
    if (!drawn && document.querySelector('svg.leaflet-image-layer') !== null) {
      drawn = true;
      window.__firstMapInsert = performance.now();
      painted('__firstMapPaint');
    }
    if (!clicked && panelsDrawn() && toolButton() !== null) {
      clicked = true;
      window.__panelsDrawn = performance.now();
      toolButton().click();
    }
    if (clicked && !pressing && toolButton()?.getAttribute('aria-pressed') === 'true') {
      pressing = true;
      press();
    }
    if (pressing && !placed && document.querySelector('.local-app .pin-map-marker.marker-pin') !== null) {
      placed = true;
      observer.disconnect();
      painted('__workspaceReady');
    }
  });
  observer.observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['aria-pressed'] });
};

async function measure(browser, url, { workspace = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  // A returning player on Customs: the setup is done, so the first screen is the workspace.
  await context.addInitScript(({ key, value }) => localStorage.setItem(key, value), returningPlayer());
  await context.addInitScript(paintProbe);
  const page = await context.newPage();
  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForFunction(() => typeof window.__firstMapPaint === 'number', null, { timeout: 60_000 });
  if (workspace)
    await page.waitForFunction(() => typeof window.__workspaceReady === 'number', null, { timeout: 60_000 });
  const value = await page.evaluate(() => ({
    paint: window.__firstMapPaint,
    workspace: window.__workspaceReady,
    panels: window.__panelsDrawn,
    insert: window.__firstMapInsert,
    fcp: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN,
    // What had arrived by each mark: the scripts whose response ended before it.
    ...Object.fromEntries(
      [
        ['scripts', window.__firstMapPaint],
        ['readyScripts', window.__workspaceReady ?? -1],
      ].map(([name, mark]) => [
        name,
        performance
          .getEntriesByType('resource')
          .filter((entry) => entry.responseEnd < mark && /\.js(\?|$)/.test(entry.name))
          .map((entry) => new URL(entry.name).pathname.split('/').pop()),
      ]),
    ),
  }));
  await context.close();
  return value;
}

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

const load = () =>
  loadavg()
    .map((v) => v.toFixed(2))
    .join(' ');

async function main() {
  const dist = distArgument ? resolve(distArgument) : join(clientRoot, 'dist');
  if (!skipBuild && !distArgument) await build({ root: clientRoot, logLevel: 'warn' });
  const svg = files(dist).find((f) => /Customs[^/]*\.svg$/.test(f));
  if (!svg) throw new Error('no Customs artwork in the build');
  const app = await serve(dist);
  const bare = await serve(bareSite(join(dist, svg)));
  const other = againstArgument ? await serve(resolve(againstArgument)) : null;
  const appUrl = `http://127.0.0.1:${app.address().port}/`;
  const bareUrl = `http://127.0.0.1:${bare.address().port}/`;
  const otherUrl = other ? `http://127.0.0.1:${other.address().port}/` : null;
  const browser = await chromium.launch({
    executablePath: pinnedChromium(cpuList),
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      // Each new context would otherwise start renderers for the browser's own address-bar popup pages on the same
      // two cores, busy for over a second while the page under test starts (the preload switch alone no longer stops
      // them).
      '--disable-features=PreloadTopChromeWebUI,WebUIOmniboxPopup,WebUIOmniboxAimPopup,WebUIOmniboxFullPopup',
    ],
  });
  const results = { app: [], bare: [], against: [] };
  const loadBefore = load();
  try {
    await measure(browser, appUrl, { workspace: true }); // warm the browser process, not the page caches
    if (otherUrl) await measure(browser, otherUrl, { workspace: true });
    await measure(browser, bareUrl);
    for (let i = 0; i < runs; i += 1) {
      // The two builds take turns at going first, so neither always runs straight after the bare page.
      const appFirst = otherUrl === null || i % 2 === 0;
      if (!appFirst) results.against.push(await measure(browser, otherUrl, { workspace: true }));
      results.app.push(await measure(browser, appUrl, { workspace: true }));
      if (appFirst && otherUrl) results.against.push(await measure(browser, otherUrl, { workspace: true }));
      results.bare.push(await measure(browser, bareUrl));
    }
  } finally {
    await browser.close();
    app.close();
    bare.close();
    other?.close();
  }
  const line = (name, list) => {
    const paints = list.map((r) => r.paint),
      fcps = list.map((r) => r.fcp);
    console.log(
      `${name.padEnd(5)} first map paint median ${quantile(paints, 0.5).toFixed(0)} ms, p90 ${quantile(paints, 0.9).toFixed(0)} ms; first contentful paint median ${quantile(fcps, 0.5).toFixed(0)} ms`,
    );
    return quantile(paints, 0.5);
  };
  console.log(`first map paint, ${runs} interleaved runs each, 1440x900, Customs artwork; Chromium on CPUs ${cpuList}`);
  console.log(`load average before ${loadBefore}, after ${load()}`);
  const a = line('app', results.app),
    b = line('bare', results.bare);
  const ready = results.app.map((r) => r.workspace),
    panels = results.app.map((r) => r.panels);
  console.log(
    `app   panels and tool bar drawn median ${quantile(panels, 0.5).toFixed(0)} ms; workspace ready (a pin tool armed and a pin placed, painted) median ${quantile(ready, 0.5).toFixed(0)} ms, p90 ${quantile(ready, 0.9).toFixed(0)} ms`,
  );
  if (process.env.BENCH_VERBOSE) {
    for (const [name, list] of Object.entries(results)) {
      console.log(
        `${name} runs (artwork inserted/painted[/panels/ready] ms): ${list
          .map((r) =>
            [r.insert, r.paint, r.panels, r.workspace]
              .filter((v) => v !== undefined)
              .map((v) => v.toFixed(0))
              .join('/'),
          )
          .join(' ')}`,
      );
    }
  }
  // Each app run and the bare run after it see nearly the same load: the middle of their ratios shifts least on a busy machine.
  const paired = (pick, list = results.app) =>
    quantile(
      list.map((r, i) => pick(r) / results.bare[i].paint),
      0.5,
    ).toFixed(2);
  console.log(
    `ratio app/bare first map (median): ${(a / b).toFixed(2)}; median of paired runs: ${paired((r) => r.paint)} (target <= 1.5)`,
  );
  console.log(
    `ratio app workspace ready/bare first map (median): ${(quantile(ready, 0.5) / b).toFixed(2)}; median of paired runs: ${paired((r) => r.workspace)} (target <= 2)`,
  );
  if (otherUrl) {
    const list = results.against,
      readyOther = list.map((r) => r.workspace);
    console.log(
      `against ${againstArgument}: first map paint median ${quantile(
        list.map((r) => r.paint),
        0.5,
      ).toFixed(0)} ms, panels median ${quantile(
        list.map((r) => r.panels),
        0.5,
      ).toFixed(
        0,
      )} ms, workspace ready median ${quantile(readyOther, 0.5).toFixed(0)} ms, p90 ${quantile(readyOther, 0.9).toFixed(0)} ms`,
    );
    console.log(
      `against ratios, median of paired runs: first map ${paired((r) => r.paint, list)}, workspace ready ${paired((r) => r.workspace, list)}`,
    );
  }
  const rows = chunkTable(dist);
  const before = (key) => new Set(results.app.flatMap((r) => r[key]));
  const beforePaint = before('scripts'),
    beforeReady = before('readyScripts');
  console.log('\nchunk (* = loaded before the first map paint, + = before the workspace was ready)   raw KB   gzip KB');
  for (const r of rows) {
    const name = r.file.split('/').pop();
    const mark = beforePaint.has(name) ? '*' : beforeReady.has(name) ? '+' : ' ';
    console.log(
      `${mark} ${r.file.padEnd(80)} ${(r.raw / 1024).toFixed(1).padStart(8)} ${(r.gzip / 1024).toFixed(1).padStart(9)}`,
    );
  }
  const gzip = (set) =>
    (
      rows
        .filter((r) => r.file.endsWith('.js') && set.has(r.file.split('/').pop()))
        .reduce((sum, r) => sum + r.gzip, 0) / 1024
    ).toFixed(1);
  console.log(
    `JavaScript loaded before the first map paint: ${gzip(beforePaint)} KB gzip; before the workspace was ready: ${gzip(beforeReady)} KB gzip`,
  );
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
