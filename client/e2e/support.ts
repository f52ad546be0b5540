// Shared helpers for browser tests: a served build, a headless chromium, the app opened as a player left it
// (stored preferences from the app's own constants, page errors collected, outside hosts refused) and screenshots.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import type { Server } from 'node:http';
import { createInterface } from 'node:readline';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll } from 'vitest';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { build, preview, type PreviewServer } from 'vite';
import { currentTermsVersion, preferencesStorageKey } from '../src/preferences/preferences';

const here = dirname(fileURLToPath(import.meta.url));
export const clientRoot = resolve(here, '..');
export const repoRoot = resolve(clientRoot, '..');
export const buildDir = process.env.HALVANE_BUILD_DIR ?? join(repoRoot, 'build', 'ci');
export const outputDir = process.env.HALVANE_TEST_OUTPUT ?? join(buildDir, 'test-output');

export interface ServedApp {
  url: string;
  close: () => Promise<void>;
}

/** Serves a built app (client/dist unless another folder is named) on 127.0.0.1 with a free port. */
export async function serveBuild(outDir?: string): Promise<ServedApp> {
  const server: PreviewServer = await preview({
    root: clientRoot,
    configFile: join(clientRoot, 'vite.config.ts'),
    ...(outDir === undefined ? {} : { build: { outDir } }),
    preview: { host: '127.0.0.1', port: 0, strictPort: false },
    logLevel: 'warn',
  });
  const address = server.httpServer.address();
  if (address === null || typeof address === 'string') throw new Error('preview server has no port');
  return {
    url: `http://127.0.0.1:${address.port}/`,
    close: () => new Promise((done) => server.httpServer.close(() => done())),
  };
}

/**
 * Builds the app with the given build-time settings into its own folder under the build
 * output, then serves it. Settings are read when the app is built, so each needs its own build.
 */
export async function buildAndServe(
  name: string,
  settings: Record<string, string>,
  mode: 'production' | 'development' = 'production',
): Promise<ServedApp> {
  const outDir = join(buildDir, name, 'dist');
  const keys = ['NODE_ENV', ...Object.keys(settings)];
  const saved = keys.map((key) => process.env[key]);
  // Vitest sets NODE_ENV to "test", which would give a development build of React.
  process.env.NODE_ENV = mode;
  Object.assign(process.env, settings);
  try {
    await build({
      root: clientRoot,
      configFile: join(clientRoot, 'vite.config.ts'),
      logLevel: 'warn',
      build: { outDir, emptyOutDir: true },
    });
  } finally {
    keys.forEach((key, i) => {
      if (saved[i] === undefined) delete process.env[key];
      else process.env[key] = saved[i];
    });
  }
  return serveBuild(outDir);
}

/** Starts a test's own HTTP server on a free loopback port; resolves to its origin. */
export function listenOnLoopback(server: Server, name: string): Promise<string> {
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      if (address === null || typeof address === 'string') fail(new Error(`${name} has no port`));
      else done(`http://127.0.0.1:${address.port}`);
    });
  });
}

export interface RunningRoomServer {
  url: string;
  stop: () => void;
  /** Resolves once the process has exited. */
  stopped: Promise<void>;
}

/**
 * Starts the built local Room server on a loopback port (a free one unless given); a missing binary fails
 * loudly.
 */
export async function startRoomServer(port = 0): Promise<RunningRoomServer> {
  const serverPath = join(buildDir, 'stand-ins', 'room-server', 'halvane-room-server');
  if (!existsSync(serverPath)) {
    throw new Error(
      `Room server binary missing at ${serverPath}; build it first (cmake --build <dir> --target halvane-room-server)`,
    );
  }
  const child = spawn(serverPath, ['--port', String(port)], { stdio: ['ignore', 'pipe', 'inherit'] });
  const stopped = new Promise<void>((done) => child.once('exit', () => done()));
  const bound = await new Promise<number>((done, fail) => {
    createInterface({ input: child.stdout }).once('line', (line) => done(Number(line.trim())));
    child.once('error', fail);
    child.once('exit', (code) => fail(new Error(`Room server exited early with code ${code}`)));
  });
  return { url: `http://127.0.0.1:${bound}`, stop: () => void child.kill('SIGTERM'), stopped };
}

/** Headless chromium; `executablePath` names a wrapper that starts it otherwise (pinned to CPUs, for benchmarks). */
export async function launchBrowser(executablePath = '/usr/bin/chromium'): Promise<Browser> {
  return chromium.launch({
    executablePath,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      // Each new context would otherwise start renderers for the browser's own address-bar popup pages, busy for
      // over a second beside the page under test (the preload switch alone no longer stops them).
      '--disable-features=PreloadTopChromeWebUI,WebUIOmniboxPopup,WebUIOmniboxAimPopup,WebUIOmniboxFullPopup',
    ],
  });
}

export async function screenshot(page: Page, name: string): Promise<void> {
  const dir = join(outputDir, 'screenshots');
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`), fullPage: true });
}

/** The stored preferences of a player who has finished the setup, from the app's own constants. */
export function finishedSetupPreferences(extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    setupCompleted: true,
    termsAccepted: true,
    termsVersion: currentTermsVersion,
    language: 'en',
    selectedMapId: 'customs',
    seEnabled: false,
    ...extra,
  };
}

export interface OpenAppOptions {
  readonly viewport?: { width: number; height: number };
  readonly touch?: boolean;
  /** A phone's or tablet's browser: its viewport meta tag and screen rules apply. */
  readonly mobile?: boolean;
  /** Seeded once (so a reload reads what the app stored); null seeds nothing, as on a first start. */
  readonly preferences?: Record<string, unknown> | null;
  /** Runs before the first navigation, for routes and init scripts of the test's own. */
  readonly before?: (page: Page) => Promise<unknown>;
  /** What must be on screen before the page is handed over; the workspace root unless named. */
  readonly ready?: string;
}

export interface OpenedApp {
  readonly context: BrowserContext;
  readonly page: Page;
  /** Uncaught page errors, collected for the test to assert on. */
  readonly errors: Error[];
}

/**
 * A fresh context on the served app: outside hosts refused (nothing outside loopback exists here), page errors
 * collected, the preferences seeded, and the workspace root on screen.
 */
export async function openApp(browser: Browser, url: string, options: OpenAppOptions = {}): Promise<OpenedApp> {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1280, height: 800 },
    hasTouch: options.touch === true,
    isMobile: options.mobile === true,
  });
  const page = await context.newPage();
  const errors: Error[] = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
  if (options.preferences !== null) {
    await page.addInitScript(
      ({ key, value }) => {
        if (localStorage.getItem(key) === null) localStorage.setItem(key, value);
      },
      { key: preferencesStorageKey, value: JSON.stringify(finishedSetupPreferences(options.preferences)) },
    );
  }
  if (options.before) await options.before(page);
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  await page.locator(options.ready ?? '.local-app').waitFor();
  return { context, page, errors };
}

/** Resolves after the page has rendered the given number of frames. */
export function nextFrames(page: Page, count = 2): Promise<void> {
  return page.evaluate(
    (n) =>
      new Promise<void>((done) => {
        const step = (left: number) => (left === 0 ? done() : requestAnimationFrame(() => step(left - 1)));
        step(n);
      }),
    count,
  );
}

/** Waits until no CSS transition or animation runs on the page, then for one more rendered frame. */
export async function animationsSettled(page: Page, timeout = 10_000): Promise<void> {
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'), null, { timeout });
  await nextFrames(page, 1);
}

/** Waits until the workspace map has drawn its artwork and stands still. */
export async function mapSettled(page: Page): Promise<void> {
  await page.locator('.map-view[data-map-status="loaded"]').waitFor({ timeout: 30_000 });
  // A marker pass in slices marks the map once every marker is made, grouped and shown.
  await page.locator('.map-view-leaflet[data-markers="drawn"]').waitFor({ timeout: 30_000 });
  await page.waitForFunction(() => !document.querySelector('.is-map-moving'), null, { timeout: 10_000 });
  await animationsSettled(page);
}

export interface FileApp {
  /** The served app's address. */
  readonly url: string;
  /** One browser for the file's tests. */
  readonly browser: Browser;
}

/** Serves an app from `serve` and launches one browser before the file's tests; both are closed after them. */
function appForFile(serve: () => Promise<ServedApp>, timeout: number): FileApp {
  let app: ServedApp | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    app = await serve();
    browser = await launchBrowser();
  }, timeout);
  afterAll(async () => {
    await browser?.close();
    await app?.close();
  });
  return {
    get url() {
      if (!app) throw new Error('the app is served in beforeAll');
      return app.url;
    },
    get browser() {
      if (!browser) throw new Error('the browser is launched in beforeAll');
      return browser;
    },
  };
}

/** Serves the built app and launches one browser before the file's tests; both are closed after them. */
export function serveAppForFile(): FileApp {
  return appForFile(() => serveBuild(), 120_000);
}

/**
 * Builds the app under `name` with the settings the file's own servers give (read once those have started in an
 * earlier `beforeAll`), serves it and launches one browser before the file's tests; both are closed after them.
 */
export function buildAppForFile(
  name: string,
  settings: () => Record<string, string>,
  mode: 'production' | 'development' = 'production',
): FileApp {
  return appForFile(() => buildAndServe(name, settings(), mode), 180_000);
}

export interface RoomFileApp extends FileApp {
  /** The Room server's address, as the app was built with it. */
  readonly roomServerUrl: string;
  /** Stops the Room server and starts a fresh one on the same port: every Room is gone. */
  restartRoomServer(): Promise<void>;
}

/**
 * Starts a Room server, builds the app against it under `name` and launches one browser before the file's tests;
 * all are stopped after them.
 */
export function serveRoomAppForFile(name: string): RoomFileApp {
  let roomServer: RunningRoomServer | undefined;
  let app: ServedApp | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    roomServer = await startRoomServer();
    app = await buildAndServe(name, { VITE_ROOM_SERVER_URL: roomServer.url });
    browser = await launchBrowser();
  }, 180_000);
  afterAll(async () => {
    await browser?.close();
    await app?.close();
    roomServer?.stop();
  });
  return {
    get url() {
      if (!app) throw new Error('the app is served in beforeAll');
      return app.url;
    },
    get browser() {
      if (!browser) throw new Error('the browser is launched in beforeAll');
      return browser;
    },
    get roomServerUrl() {
      if (!roomServer) throw new Error('the Room server starts in beforeAll');
      return roomServer.url;
    },
    async restartRoomServer() {
      if (!roomServer) throw new Error('the Room server starts in beforeAll');
      const port = Number(new URL(roomServer.url).port);
      roomServer.stop();
      await roomServer.stopped;
      roomServer = await startRoomServer(port);
    },
  };
}
