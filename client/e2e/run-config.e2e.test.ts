// The app built with the run command's own deployment settings (scripts/run-env.sh) against the
// map-asset stand-in: aerial tiles on Customs, the Lab's artwork, and the Lab's unavailable state
// with Retry once the map-asset host is gone.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startMapAssetHost, type MapAssetHost } from '../../stand-ins/map-asset-host/server.mjs';
import { buildAppForFile, repoRoot, screenshot } from './support';
import { openWorkspace } from './workspacePage';

let assets: MapAssetHost;

/** The settings the run command builds with, for the given stand-in ports. */
function runSettings(ports: Record<string, number>): Record<string, string> {
  const env = { ...process.env, ...Object.fromEntries(Object.entries(ports).map(([k, v]) => [k, String(v)])) };
  const text = execFileSync('bash', [join(repoRoot, 'scripts', 'run-env.sh')], { env, encoding: 'utf8' });
  return Object.fromEntries(
    text
      .split('\n')
      .filter((line) => line.includes('='))
      .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]),
  );
}

beforeAll(async () => {
  assets = await startMapAssetHost();
});

afterAll(async () => {
  await assets?.close();
});

const app = buildAppForFile('run-config-app', () => {
  // Nothing listens on the Room and download ports here; the map needs neither.
  const settings = runSettings({ HALVANE_MAP_ASSET_PORT: assets.port, HALVANE_ROOM_PORT: 9, HALVANE_DATA_PORT: 9 });
  expect(settings.VITE_HALVANE_MAP_ASSET_URL).toBe(`${assets.url}/maps/`);
  return settings;
});

describe('the run configuration', () => {
  test('shows aerial tiles on Customs from the map-asset host', async () => {
    const before = assets.stats.tiles;
    const { context, page } = await openWorkspace(app.browser, app.url, {
      width: 1440,
      height: 900,
      touch: false,
      language: 'en',
      preferences: { defaultMapAerialPercent: 100 },
      ready: '.map-view[data-map-id="customs"][data-aerial-percent="100"][data-map-status="loaded"]',
    });
    await page.waitForSelector(
      '.leaflet-pane.leaflet-eft-map-aerial-pane .leaflet-tile-loaded, .leaflet-eft-map-aerial-pane .leaflet-tile-loaded',
    );
    const sources = await page.$$eval('.leaflet-tile-loaded', (tiles) => tiles.map((t) => (t as HTMLImageElement).src));
    expect(sources.length).toBeGreaterThan(0);
    expect(sources.every((src) => src.startsWith(`${assets.url}/maps/`))).toBe(true);
    expect(assets.stats.tiles).toBeGreaterThan(before);
    await screenshot(page, 'run-config-customs-aerial');
    // The selection card's mini map draws the same imagery.
    await page.locator('.leaflet-marker-icon:has(.extract-icon)').first().click();
    await page.waitForSelector('.selection-section .detail-map-slot .leaflet-tile-loaded');
    const mini = await page.$$eval('.detail-map-slot .leaflet-tile-loaded', (tiles) =>
      tiles.map((t) => (t as HTMLImageElement).src),
    );
    expect(mini.every((src) => src.startsWith(`${assets.url}/maps/`))).toBe(true);
    await screenshot(page, 'run-config-customs-card');
    await context.close();
  }, 60_000);

  test("shows the Lab's artwork", async () => {
    const { context, page } = await openWorkspace(app.browser, app.url, {
      width: 1440,
      height: 900,
      touch: false,
      language: 'ja',
      preferences: { selectedMapId: 'laboratory' },
      ready: '.map-view[data-map-id="laboratory"][data-map-status="loaded"]',
    });
    expect(await page.locator('.leaflet-tile-loaded').count()).toBeGreaterThan(0);
    await screenshot(page, 'run-config-lab');
    await context.close();
  }, 60_000);

  test('without the map-asset host the Lab turns unavailable with Retry within the time-out', async () => {
    const { context, page } = await openWorkspace(app.browser, app.url, {
      width: 1440,
      height: 900,
      touch: false,
      language: 'en',
      preferences: { selectedMapId: 'laboratory' },
      ready: '.map-view[data-map-id="laboratory"]',
    });
    await context.route(`${assets.url}/**`, (route) => route.abort('connectionrefused'));
    await page.reload({ waitUntil: 'domcontentloaded' });
    // the overlay gives up after 12 s at the latest
    await page.waitForSelector('.map-view[data-map-status="failed"] .map-status-retry', {
      timeout: 20_000,
    });
    expect(await page.locator('.map-status-text').textContent()).toBe('Map data unavailable');
    await screenshot(page, 'run-config-lab-unavailable');
    await context.close();
  }, 60_000);

  test('offers the standalone installer from the download-host stand-in', async () => {
    const { context, page } = await openWorkspace(app.browser, app.url, {
      width: 1440,
      height: 900,
      touch: false,
      language: 'en',
      preferences: {},
      ready: '.map-view[data-map-id="customs"]',
    });
    const installer = 'http://127.0.0.1:9/releases/0.1.9/Halvane-0.1.9-x64-setup.exe';
    await context.route(installer, (route) =>
      route.fulfill({ status: 200, contentType: 'text/plain', body: 'installer' }),
    );
    await page.getByRole('button', { name: 'Windows app' }).click();
    const dialog = page.getByRole('dialog', { name: 'Windows app' });
    await dialog.getByRole('button', { name: 'Download the standalone installer' }).waitFor();
    expect(await dialog.getByText('The standalone download is being prepared.').count()).toBe(0);
    await screenshot(page, 'run-config-windows-app');
    const [popup] = await Promise.all([
      context.waitForEvent('page'),
      dialog.getByRole('button', { name: 'Download the standalone installer' }).click(),
    ]);
    await popup.waitForURL(installer);
    await context.close();
  }, 60_000);
});
