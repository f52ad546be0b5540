// A map switch keeps the view's Leaflet map and leaves it as a view made for the new map would be: the same artwork,
// box, markers and strokes in the same places, and nothing of the old map left on it.
import { describe, expect, test } from 'vitest';
import { mapTestPageForFile, showMap } from './mapTestSupport';
import type { MapTestOptions } from './pages/mapTestPage';
import { animationsSettled, nextFrames } from './support';

const testPage = mapTestPageForFile();

/** What the map shows, in container pixels, and how many of each thing hangs on it. */
async function drawing() {
  await nextFrames(testPage.page, 2);
  return testPage.page.evaluate(() => {
    const container = document.querySelector<HTMLElement>('.map-view-leaflet')!;
    const origin = container.getBoundingClientRect();
    const box = (el: Element | null) => {
      const r = el?.getBoundingClientRect();
      return r ? [r.left - origin.left, r.top - origin.top, r.width, r.height].map(Math.round) : null;
    };
    const markers = Array.from(container.querySelectorAll<HTMLElement>('.leaflet-marker-icon'), (el) => {
      const r = el.getBoundingClientRect();
      return `${el.title}@${Math.round(r.left - origin.left + r.width / 2)},${Math.round(r.top - origin.top + r.height / 2)}`;
    }).sort();
    return {
      artwork: box(container.querySelector('svg.leaflet-image-layer')),
      background: box(container.querySelector('.leaflet-eft-map-background-pane path')),
      markers,
      counts: {
        artwork: container.querySelectorAll('svg.leaflet-image-layer').length,
        background: container.querySelectorAll('.leaflet-eft-map-background-pane path').length,
        markerSets: container.querySelectorAll('.map-marker-set').length,
        canvases: container.querySelectorAll('canvas').length,
      },
      strokes: container.getAttribute('data-stroke-count'),
      renderer: container.getAttribute('data-stroke-renderer'),
    };
  });
}

/** Every marker's grouping as its element shows it: hidden, out of reach, shifted and counted. */
async function grouping() {
  await nextFrames(testPage.page, 2);
  await animationsSettled(testPage.page);
  return testPage.page.evaluate(() =>
    Array.from(document.querySelectorAll<HTMLElement>('.map-view-leaflet .leaflet-marker-icon'), (el) => {
      const badge = el.querySelector<HTMLElement>('.spawn-cluster-count, .task-cluster-count');
      return [
        el.title,
        el.classList.contains('is-cluster-hidden'),
        el.inert,
        el.getAttribute('aria-hidden'),
        el.tabIndex,
        el.style.getPropertyValue('--cluster-shift-x') || '0px',
        el.style.getPropertyValue('--cluster-shift-y') || '0px',
        badge && !badge.hidden ? badge.textContent : '',
      ].join('|');
    }).sort(),
  );
}

async function freshView(options: MapTestOptions) {
  await testPage.page.evaluate(() => window.mapTest.unmount());
  await showMap(testPage.page, options);
  return drawing();
}

describe('map switch', () => {
  test.each([
    [
      'customs to woods, with pins, positions and a stroke',
      { mapId: 'customs', players: true },
      { mapId: 'woods', players: true },
    ],
    ['woods to shoreline', { mapId: 'woods' }, { mapId: 'shoreline' }],
    [
      'factory on its basement to laboratory in aerial',
      { mapId: 'factory', floorId: 'Basement' },
      { mapId: 'laboratory', aerialPercent: 100 },
    ],
    ['shoreline with strokes to customs without', { mapId: 'shoreline', players: true }, { mapId: 'customs' }],
  ] as const)(
    '%s draws what a view made for the new map draws, on the same Leaflet container',
    async (_name, from: MapTestOptions, to: MapTestOptions) => {
      const expected = await freshView(to);
      await freshView(from);
      const container = await testPage.page.evaluateHandle(() => document.querySelector('.map-view-leaflet'));
      await showMap(testPage.page, to);
      expect(
        await testPage.page.evaluate((before) => before === document.querySelector('.map-view-leaflet'), container),
      ).toBe(true);
      expect(await drawing()).toEqual(expected);
    },
    60_000,
  );

  test('a map shown again takes its markers back and groups them as a view made for it does, though it was zoomed', async () => {
    const page = testPage.page;
    const expected = await freshView({ mapId: 'woods' });
    const grouped = await grouping();
    // Woods leaves grouped for a closer view than the fit it comes back with.
    for (const button of ['Zoom in', 'Zoom in']) await page.getByRole('button', { name: button }).click();
    await page.waitForFunction(() => !document.querySelector('.is-map-moving'), null, { timeout: 10_000 });
    const zoomed = await grouping();
    expect(zoomed).not.toEqual(grouped);
    await page.evaluate(() => {
      (window as unknown as { left: Element[] }).left = [...document.querySelectorAll('.leaflet-marker-icon')];
    });
    await showMap(page, { mapId: 'customs' });
    await showMap(page, { mapId: 'woods' });
    expect(await drawing()).toEqual(expected);
    expect(await grouping()).toEqual(grouped);
    const taken = await page.evaluate(() => {
      const left = new Set((window as unknown as { left: Element[] }).left);
      return [...document.querySelectorAll('.leaflet-marker-icon')].filter((el) => left.has(el)).length;
    });
    expect(taken).toBe(expected.markers.length);
  }, 60_000);

  // A map's first markers wait for its artwork, so both are painted in one frame, but not for one that is slow or
  // does not come.
  test.each([
    ['slow to arrive', { mapId: 'woods', variant: 'plain', mode: '/slow/2000' }],
    ['failing', { mapId: 'woods', variant: 'plain', mode: '/404' }],
  ] as const)(
    'a map new to the view draws its markers though its artwork is %s',
    async (_name, options) => {
      const page = testPage.page;
      await page.evaluate(() => window.mapTest.unmount());
      const drawnWith = await page.evaluate(
        (o) =>
          new Promise<string | null>((done) => {
            const watch = new MutationObserver(() => {
              const map = document.querySelector('.map-view-leaflet');
              if (map?.getAttribute('data-markers') !== 'drawn') return;
              watch.disconnect();
              done(document.querySelector('.map-view')?.getAttribute('data-map-status') ?? null);
            });
            watch.observe(document.body, { subtree: true, attributes: true, attributeFilter: ['data-markers'] });
            window.mapTest.render(o);
          }),
        options,
      );
      // Drawn before the artwork was in: while it was still on its way, or once it had failed.
      expect(drawnWith).not.toBe('loaded');
      expect(await page.locator('.map-view-leaflet .leaflet-marker-icon').count()).toBeGreaterThan(100);
      if (options.mode !== '/404') await showMap(page, options);
    },
    60_000,
  );

  test('a switch back and forth before anything arrived ends on the last map alone', async () => {
    await freshView({ mapId: 'customs', players: true });
    await testPage.page.evaluate(() => {
      window.mapTest.render({ mapId: 'woods', players: true });
      window.mapTest.render({ mapId: 'shoreline' });
      window.mapTest.render({ mapId: 'customs', players: true });
    });
    await showMap(testPage.page, { mapId: 'customs', players: true });
    const switched = await drawing();
    expect(switched).toEqual(await freshView({ mapId: 'customs', players: true }));
  }, 60_000);
});
