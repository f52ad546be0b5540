// The built app reads the update manifest at start from a small loopback server and shows the
// header notice. Loopback manifests are honoured only by a development build, so this build is one.
import { createServer, type Server, type ServerResponse } from 'node:http';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildAppForFile, listenOnLoopback, openApp, screenshot } from './support';
const releases = 'https://downloads.halvane.app/releases/0.2.0/';

let manifestServer: Server;
let manifest: Record<string, unknown> = {};
let requests = 0;
/** While set, manifest answers wait for it. */
let held: Promise<void> | null = null;
let origin = '';

function answer(res: ServerResponse) {
  res.writeHead(200, {
    'Access-Control-Allow-Origin': '*',
    'Content-Type': 'application/json',
    'Cache-Control': 'no-store',
  });
  res.end(JSON.stringify(manifest));
}

beforeAll(async () => {
  manifestServer = createServer((req, res) => {
    if (req.url !== '/update.json') return void res.writeHead(404).end();
    requests += 1;
    void (held ?? Promise.resolve()).then(() => answer(res));
  });
  origin = await listenOnLoopback(manifestServer, 'manifest server');
});

afterAll(async () => {
  if (manifestServer) {
    manifestServer.closeAllConnections();
    await new Promise<void>((done) => manifestServer.close(() => done()));
  }
});

// A development build: only there may the manifest come from a loopback address. The same server stands in
// for the Room server, which answers nothing but lets a Room request be seen.
const app = buildAppForFile(
  'update-e2e',
  () => ({ VITE_HALVANE_UPDATE_MANIFEST_URL: ` ${origin}/update.json `, VITE_ROOM_SERVER_URL: origin }),
  'development',
);

async function openWith(announced: Record<string, unknown>): Promise<Page> {
  manifest = announced;
  requests = 0;
  const { page } = await openApp(app.browser, app.url);
  return page;
}

describe('update notice in the built app', () => {
  it('announces a newer release and unfolds into its links', async () => {
    const page = await openWith({
      version: '0.2.0',
      protocolMajor: 3,
      releaseNotesUrl: releases,
      downloadUrl: `${releases}Halvane-setup.exe`,
      extra: true,
    });
    const notice = page.locator('.app-update-notice');
    await notice.waitFor({ timeout: 20_000 });
    expect(await notice.getAttribute('data-update-kind')).toBe('available');
    const button = notice.getByRole('button', { name: 'Update available' });
    await button.click();
    const panel = page.getByRole('region', { name: 'Update available' });
    await panel.waitFor();
    expect(await panel.getByText('0.1.9 → 0.2.0').count()).toBe(1);
    expect(await panel.getByRole('button', { name: 'Release notes' }).count()).toBe(1);
    expect(await panel.getByRole('button', { name: 'Download' }).count()).toBe(1);
    expect(requests).toBe(1);
    await screenshot(page, 'update-available');
    await page.context().close();
  });

  it('requires the update when the Room protocol major changes', async () => {
    const page = await openWith({
      version: '0.2.0',
      protocolMajor: 4,
      releaseNotesUrl: releases,
      downloadUrl: 'https://elsewhere.example/setup.exe',
    });
    const notice = page.locator('.app-update-notice');
    await notice.waitFor({ timeout: 20_000 });
    expect(await notice.getAttribute('data-update-kind')).toBe('required');
    await notice.getByRole('button', { name: 'Update required' }).click();
    const panel = page.getByRole('region', { name: 'Update required' });
    await panel.getByText('Update before connecting to a Room. The LOCAL map remains available.').waitFor();
    expect(await panel.getByText('Release destinations are not configured.').count()).toBe(1);
    expect(await panel.getByRole('button', { name: 'Download' }).count()).toBe(0);
    await screenshot(page, 'update-required');
    await page.context().close();
  });

  it('shows nothing for the running release', async () => {
    const page = await openWith({
      version: '0.1.9',
      protocolMajor: 4,
      releaseNotesUrl: releases,
      downloadUrl: releases,
    });
    // The root marks when the check at start has settled; the notice would be on screen by then.
    await page.locator('.local-app[data-update-check="checked"]').waitFor({ timeout: 20_000 });
    expect(requests).toBe(1);
    expect(await page.locator('.app-update-notice').count()).toBe(0);
    await page.context().close();
  });

  it('refuses an invite link at start while an update is required, without any Room request', async () => {
    manifest = { version: '0.2.0', protocolMajor: 4, releaseNotesUrl: releases, downloadUrl: releases };
    let release = () => {};
    held = new Promise((done) => (release = done));
    const invites: string[] = [];
    const { page, errors } = await openApp(app.browser, `${app.url}?room=AB12CD`, {
      before: async (page) =>
        page.on('request', (request) => void (request.url().includes('/invites/') && invites.push(request.url()))),
    });
    try {
      // The workspace is up and its effects have run while the check at start still waits for its answer.
      await page.locator('.local-app[data-update-check="checking"]').waitFor();
      release();
      await page.locator('.app-update-notice[data-update-kind="required"]').waitFor({ timeout: 20_000 });
      // The invite has been taken from the address and refused without a request.
      await expect.poll(() => page.evaluate(() => window.location.search)).toBe('');
      expect(invites).toEqual([]);
      expect(errors).toEqual([]);
      await screenshot(page, 'update-required-invite');
    } finally {
      held = null;
      await page.context().close();
    }
  });
});
