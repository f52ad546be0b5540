// The first map is drawn before the app's own code has run, and the app's map view then takes over that very map:
// the same Leaflet container and artwork element, the same view, one artwork request.
import { gunzipSync, gzipSync } from 'node:zlib';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { mapSettled, openApp, screenshot, serveAppForFile } from './support';

const served = serveAppForFile();

interface Held {
  readonly release: () => void;
  readonly artworkRequests: string[];
  /** Requests for the packaged data: the index file the build assembled, or dataset files. */
  readonly dataRequests: string[];
  /** The scripts of the workers the page started. */
  readonly workers: string[];
}

/** Holds the app's own chunk back until released, and counts the artwork requests. */
function holdAppChunk(): { held: Held; before: (page: Page) => Promise<unknown> } {
  let release!: () => void;
  const released = new Promise<void>((done) => (release = done));
  const artworkRequests: string[] = [];
  const dataRequests: string[] = [];
  const workers: string[] = [];
  return {
    held: { release, artworkRequests, dataRequests, workers },
    before: async (page) => {
      page.on('worker', (worker) => workers.push(worker.url()));
      page.on('request', (request) => {
        if (/\/assets\/[^/]+\.svg(\?|$)/.test(request.url())) artworkRequests.push(request.url());
        const data =
          /\/assets\/((packaged-index|spawns|extracts|transits|task-catalog|task-references)-[^/]*\.json(\.gz)?)$/.exec(
            request.url(),
          );
        if (data) dataRequests.push(data[2]);
      });
      await page.route(/\/assets\/AppRoot-[^/]*\.js$/, async (route) => {
        await released;
        await route.continue();
      });
    },
  };
}

type Box = [number, number, number, number];

async function firstMapState(page: Page) {
  return page.evaluate(() => {
    const container = document.querySelector<HTMLElement>('.map-view-leaflet.leaflet-container')!;
    const overlay = container.querySelector('svg.leaflet-image-layer')!;
    (window as unknown as { firstMap: unknown }).firstMap = { container, overlay };
    const r = overlay.getBoundingClientRect();
    return {
      appMounted: document.querySelector('.local-app') !== null,
      standIn: container.classList.contains('first-map'),
      label: container.getAttribute('aria-label'),
      overlay: [r.x, r.y, r.width, r.height] as Box,
    };
  });
}

async function adoptedState(page: Page) {
  return page.evaluate(() => {
    const { container, overlay } = (window as unknown as { firstMap: { container: HTMLElement; overlay: Element } })
      .firstMap;
    const r = overlay.getBoundingClientRect();
    return {
      containers: document.querySelectorAll('.leaflet-container').length,
      sameContainer: document.querySelector('.map-view .map-view-leaflet') === container,
      sameOverlay: container.querySelector('svg.leaflet-image-layer') === overlay,
      overlays: container.querySelectorAll('svg.leaflet-image-layer').length,
      standIn: container.classList.contains('first-map'),
      mapId: container.closest('.map-view')?.getAttribute('data-map-id'),
      overlay: [r.x, r.y, r.width, r.height] as Box,
    };
  });
}

const rounded = (box: Box) => box.map((v) => Math.round(v * 10) / 10);

describe('the first map before the app', () => {
  it.each([
    ['customs', 'Customs', {}],
    ['woods', 'Woods', { selectedMapId: 'woods' }],
  ])('draws %s from the stored preferences and hands it to the map view unchanged', async (mapId, name, stored) => {
    const { held, before } = holdAppChunk();
    const { context, page, errors } = await openApp(served.browser, served.url, {
      viewport: { width: 1440, height: 900 },
      preferences: stored,
      before,
      ready: '.first-map svg.leaflet-image-layer',
    });
    try {
      const first = await firstMapState(page);
      expect(first).toMatchObject({ appMounted: false, standIn: true, label: name });
      // Under the 48 px header, across the window, as the map stage lays it out.
      expect(first.overlay[1]).toBeGreaterThan(48);
      await screenshot(page, `first-map-before-app-${mapId}`);

      // The view's first marker pass on the adopted map runs in slices: the map's points it has made stay hidden
      // until all are made and grouped, then show together.
      await page.evaluate(() => {
        const seen = { pending: 0, drawnPending: -1, drawnShown: 0, visible: 0 };
        (window as unknown as { markerPass: typeof seen }).markerPass = seen;
        new MutationObserver(() => {
          const pending = document.querySelectorAll<HTMLElement>('.leaflet-marker-icon.is-marker-pending');
          seen.pending = Math.max(seen.pending, pending.length);
          for (const el of pending) if (getComputedStyle(el).visibility !== 'hidden') seen.visible += 1;
          const map = document.querySelector('.map-view-leaflet[data-markers="drawn"]');
          if (map && seen.drawnPending < 0) {
            seen.drawnPending = map.querySelectorAll('.is-marker-pending').length;
            seen.drawnShown = map.querySelectorAll('.derived-map-marker:not(.is-cluster-hidden)').length;
          }
        }).observe(document.body, {
          subtree: true,
          childList: true,
          attributes: true,
          attributeFilter: ['data-markers'],
        });
      });
      held.release();
      await mapSettled(page);
      const pass = await page.evaluate(() => (window as unknown as { markerPass: Record<string, number> }).markerPass);
      expect(pass.pending).toBeGreaterThan(0);
      expect(pass).toMatchObject({ visible: 0, drawnPending: 0 });
      expect(pass.drawnShown).toBeGreaterThan(0);
      const adopted = await adoptedState(page);
      expect(adopted).toMatchObject({
        containers: 1,
        sameContainer: true,
        sameOverlay: true,
        overlays: 1,
        standIn: false,
        mapId,
      });
      expect(rounded(adopted.overlay)).toEqual(rounded(first.overlay));
      expect(held.artworkRequests).toHaveLength(1);
      // The index comes as the one file the build assembled, not as the dataset files.
      expect(held.dataRequests).toEqual(['packaged-index']);
      // Taken by the page itself while the app's code compiles: no worker.
      expect(held.workers).toEqual([]);

      // The adopted map is the view's own: its controls drive it.
      await page.getByRole('button', { name: 'Zoom in' }).click();
      await page.waitForFunction(
        (width) =>
          document.querySelector('.map-view-leaflet svg.leaflet-image-layer')!.getBoundingClientRect().width >
          width * 1.5,
        first.overlay[2],
      );
      // The relabel after the zoom regroups the badges; the screenshot shows them once it has run.
      await mapSettled(page);
      await screenshot(page, `first-map-adopted-${mapId}`);
      expect(errors).toEqual([]);
    } finally {
      held.release();
      await context.close();
    }
  });

  it('does not start on an index file that differs from the one the build made', async () => {
    const { context, page } = await openApp(served.browser, served.url, {
      before: (p) =>
        p.context().route(/\/assets\/packaged-index-[^/]*\.json\.gz$/, async (route) => {
          // The preview server sends the file with a gzip content encoding, which the fetch has undone.
          const body = await (await route.fetch()).body();
          const text = (body[0] === 0x1f && body[1] === 0x8b ? gunzipSync(body) : body)
            .toString('utf8')
            .replace('"customs"', '"customz"');
          await route.fulfill({ contentType: 'application/octet-stream', body: gzipSync(text) });
        }),
      ready: '.boot-failure',
    });
    try {
      expect(await page.getByRole('alert').innerText()).toMatch(
        /^Halvane could not start: .*Data Index digest mismatch/,
      );
    } finally {
      await context.close();
    }
  });

  it('gives way to the reason when the app itself cannot load', async () => {
    const { context, page } = await openApp(served.browser, served.url, {
      before: (p) => p.route(/\/assets\/AppRoot-[^/]*\.js$/, (route) => route.abort()),
      ready: '.boot-failure',
    });
    try {
      expect(await page.getByRole('alert').innerText()).toMatch(/^Halvane could not start: /);
      expect(await page.locator('.leaflet-container').count()).toBe(0);
    } finally {
      await context.close();
    }
  });
});
