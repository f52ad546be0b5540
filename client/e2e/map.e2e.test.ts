import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { mapTestPageForFile, markersDrawn } from './mapTestSupport';
import { animationsSettled, nextFrames, screenshot } from './support';
import type { MapTestOptions } from './pages/mapTestPage';

const testPage = mapTestPageForFile();

/** The one test page, emptied and back at its normal size (loading the bundle once saves seconds per test). */
async function openPage(): Promise<Page> {
  await testPage.page.evaluate(() => {
    window.mapTest.unmount();
    window.mapTest.resizeStage(960, 640);
  });
  return testPage.page;
}

const show = (page: Page, options: MapTestOptions) => page.evaluate((o) => window.mapTest.render(o), options);
const status = (page: Page) => page.locator('.map-view').getAttribute('data-map-status');
/** After a render: React has committed, the next frame's relabel has run and no transition is still playing. */
async function settle(page: Page) {
  await markersDrawn(page);
  await nextFrames(page, 2);
  await animationsSettled(page);
}

/** After a user zoom: the relabel has run once "is-map-moving" is gone, and its transitions have ended. */
async function zoomSettled(page: Page) {
  await page.waitForFunction(() => !document.querySelector('.is-map-moving'), null, { timeout: 10_000 });
  await animationsSettled(page);
}

async function expectStatus(page: Page, expected: string) {
  await expect.poll(() => status(page), { timeout: 15_000 }).toBe(expected);
  await markersDrawn(page);
}

/**
 * Where the first and last marker sit in container pixels, from Leaflet's own transforms:
 * unlike the map box path, markers are never clipped to the viewport.
 */
async function viewProbe(page: Page) {
  return page.evaluate(() => {
    const pane = new DOMMatrix(getComputedStyle(document.querySelector('.leaflet-map-pane')!).transform);
    const icons = document.querySelectorAll<HTMLElement>('.leaflet-marker-icon');
    const at = (el: HTMLElement) => {
      const m = new DOMMatrix(getComputedStyle(el).transform);
      return { x: m.m41 + pane.m41, y: m.m42 + pane.m42 };
    };
    const a = at(icons[0]);
    const b = at(icons[icons.length - 1]);
    return { x: a.x, y: a.y, span: Math.hypot(b.x - a.x, b.y - a.y) };
  });
}

function expectSameView(a: { x: number; y: number; span: number }, b: { x: number; y: number; span: number }) {
  expect(b.x).toBeCloseTo(a.x, 0);
  expect(b.y).toBeCloseTo(a.y, 0);
  expect(b.span).toBeCloseTo(a.span, 0);
}

async function mapBox(page: Page) {
  const box = await page.locator('.leaflet-eft-map-background-pane path').boundingBox();
  if (!box) throw new Error('the map box is not drawn');
  return box;
}

describe('map layers', () => {
  test('customs ground floor at blend 40 shows the illustration under the aerial tiles', async () => {
    const page = await openPage();
    await show(page, { mapId: 'customs', aerialPercent: 40 });
    await expectStatus(page, 'loaded');
    const svg = page.locator('.leaflet-eft-map-asset-pane svg.leaflet-image-layer');
    await expect.poll(() => svg.evaluate((el) => getComputedStyle(el).opacity)).toBe('0.6');
    const tiles = page.locator('.leaflet-eft-map-aerial-pane img.leaflet-tile-loaded');
    await expect.poll(() => tiles.count()).toBeGreaterThan(0);
    const layerOpacity = await page
      .locator('.leaflet-eft-map-aerial-pane .leaflet-layer')
      .evaluate((el) => getComputedStyle(el).opacity);
    expect(layerOpacity).toBe('0.4');
    expect(await tiles.first().evaluate((img) => (img as HTMLImageElement).naturalWidth)).toBe(256);
    expect(await page.locator('.map-view').getAttribute('data-aerial-percent')).toBe('40');
    await screenshot(page, 'map-customs-blend-40');
  });

  test('the Lab draws its 175-pixel aerial tiles', async () => {
    const page = await openPage();
    await show(page, { mapId: 'laboratory', aerialPercent: 100 });
    await expectStatus(page, 'loaded');
    const tile = page.locator('.leaflet-eft-map-aerial-pane img.leaflet-tile-loaded').first();
    expect(await tile.evaluate((img) => (img as HTMLImageElement).naturalWidth)).toBe(175);
    expect(await page.locator('.map-view').getAttribute('class')).toContain('map-style-aerial');
    await screenshot(page, 'map-laboratory');
  });

  test('a tampered SVG shows failed with a retry that loads again', async () => {
    const page = await openPage();
    await show(page, { mapId: 'customs', variant: 'wrong-bytes' });
    await expectStatus(page, 'failed');
    const retry = page.getByRole('button', { name: 'Retry' });
    await expect.poll(() => retry.isVisible()).toBe(true);
    expect(await page.getByRole('status').innerText()).toContain('Map data unavailable');
    const before = testPage.rig.assets.stats.svgs;
    await retry.click();
    // Both tries again: the browser cache first, then one reload.
    await expect.poll(() => testPage.rig.assets.stats.svgs).toBe(before + 2);
    await expectStatus(page, 'failed');

    await show(page, { mapId: 'customs', variant: 'missing-floor' });
    await expectStatus(page, 'failed');
    await screenshot(page, 'map-customs-tampered');
  });

  test('hostile artwork is defused before it reaches the page', async () => {
    const page = await openPage();
    const before = page.url();
    const outside: string[] = [];
    const record = (request: { url(): string }) => {
      if (request.url().includes('/evil-')) outside.push(request.url());
    };
    page.on('request', record);
    await show(page, { mapId: 'customs', variant: 'attacks', unchecked: true });
    await expectStatus(page, 'loaded');
    await page
      .locator('.leaflet-eft-map-asset-pane svg')
      .click({ position: { x: 3, y: 3 }, force: true })
      .catch(() => {});
    const found = await page.evaluate(() => {
      const svg = document.querySelector('.leaflet-eft-map-asset-pane svg')!;
      return {
        attack: window.__halvaneAttack ?? null,
        active: svg.querySelectorAll('script, foreignObject, set, image[href]').length,
        handlers: [svg, ...svg.querySelectorAll('*')].filter((el) =>
          [...el.attributes].some((a) => /^on/i.test(a.name)),
        ).length,
        links: [...svg.querySelectorAll('a')].filter((a) => a.hasAttribute('href') || a.hasAttribute('xlink:href'))
          .length,
      };
    });
    expect(found).toEqual({ attack: null, active: 0, handlers: 0, links: 0 });
    const page2 = await page.evaluate(() => {
      const svg = document.querySelector('.leaflet-eft-map-asset-pane svg')!;
      const rect = svg.querySelector('rect')!;
      return {
        foreign: [...svg.querySelectorAll('*')].filter((el) => el.namespaceURI !== 'http://www.w3.org/2000/svg').length,
        animations: svg.querySelectorAll('set, animate').length,
        bodyDisplay: getComputedStyle(document.body).display,
        shellVisibility: getComputedStyle(document.querySelector('.map-view')!).visibility,
        // The artwork's own rule still styles the artwork.
        rectFill: getComputedStyle(rect).fill,
        rectStyle: rect.getAttribute('style'),
      };
    });
    expect(page2).toEqual({
      foreign: 0,
      animations: 0,
      bodyDisplay: 'block',
      shellVisibility: 'visible',
      rectFill: 'rgb(1, 2, 3)',
      rectStyle: null,
    });
    // Everything the page asked for so far has been asked; none of it went outside, and the page stayed.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    page.off('request', record);
    expect(outside).toEqual([]);
    expect(page.url()).toBe(before);
    await screenshot(page, 'map-customs-hostile-artwork');
  });

  test('a host that answers nothing shows the unavailable text', async () => {
    const page = await openPage();
    await show(page, { mapId: 'laboratory', aerialPercent: 100, mode: '/404' });
    await expectStatus(page, 'failed');
    expect(await page.getByRole('status').innerText()).toContain('Aerial data unavailable');
  });
});

describe('glyph images', () => {
  // Looks in turn that grow, shrink and keep the size of the one before, each in its own tone.
  const looks: readonly [string, string, number][] = [
    ['boss', '#c33c3c', 40],
    ['transit', '#3cc3c3', 18],
    ['scav', '#9eae88', 26],
    ['pmc', '#3c3cc3', 26],
  ];

  async function drawnInFreshPage(drawn: readonly [string, string, number][]): Promise<string[]> {
    const page = await testPage.browser.newPage({ viewport: { width: 960, height: 640 } });
    try {
      await page.goto(testPage.rig.pageUrl);
      await page.waitForFunction(() => typeof window.mapTest === 'object');
      return await page.evaluate((list) => list.map((look) => window.mapTest.glyphImageUrl(...look)), drawn);
    } finally {
      await page.close();
    }
  }

  test('a glyph drawn after others is the same image as one drawn first in its page', async () => {
    const alone: string[] = [];
    for (const look of looks) alone.push(...(await drawnInFreshPage([look])));
    const inTurn = await drawnInFreshPage(looks);
    expect(inTurn.every((url) => url.startsWith('data:image/png'))).toBe(true);
    expect(new Set(inTurn).size).toBe(looks.length);
    expect(inTurn).toEqual(alone);
  });
});

describe('map view', () => {
  test('switching floors keeps centre and zoom; switching maps fits the whole box', async () => {
    const page = await openPage();
    await show(page, { mapId: 'customs' });
    await expectStatus(page, 'loaded');
    await page.getByRole('button', { name: 'Zoom in' }).click();
    await page.getByRole('button', { name: 'Zoom in' }).click();
    await zoomSettled(page);
    const zoomed = await viewProbe(page);

    await show(page, { mapId: 'customs', floorId: 'Underground_Level' });
    await settle(page);
    expectSameView(zoomed, await viewProbe(page));
    await expectStatus(page, 'loaded');

    await show(page, { mapId: 'factory' });
    await expectStatus(page, 'loaded');
    await settle(page);
    const fitted = await mapBox(page);
    // Fitted with 18 px padding: inside the padded stage, centred, one side nearly filling it.
    expect(fitted.width).toBeLessThanOrEqual(960 - 36 + 1);
    expect(fitted.height).toBeLessThanOrEqual(640 - 36 + 1);
    expect(Math.max(fitted.width / (960 - 36), fitted.height / (640 - 36))).toBeGreaterThan(0.9);
    expect(fitted.x + fitted.width / 2).toBeCloseTo(480, -1);
    expect(await page.locator('.leaflet-container').count()).toBe(1);
    await screenshot(page, 'map-factory');
  });

  test('zooming out on a dense map groups spawn labels with count badges', async () => {
    const page = await openPage();
    await show(page, { mapId: 'woods' });
    await expectStatus(page, 'loaded');
    // A selected marker's glow is a drop-shadow filter; while the user's zoom lasts, it is not painted.
    const glowFilter = () =>
      page.evaluate(() => {
        const icon = document.querySelector('.extract-icon')!;
        icon.closest('.leaflet-marker-icon')!.classList.add('is-selected');
        return getComputedStyle(icon).filter;
      });
    expect(await glowFilter()).toMatch(/^drop-shadow/);
    await page.getByRole('button', { name: 'Zoom in' }).click();
    const moving = await page.waitForFunction(
      () => {
        const icon = document.querySelector('.is-map-moving .extract-icon');
        return icon && getComputedStyle(icon).filter;
      },
      null,
      { polling: 'raf', timeout: 10_000 },
    );
    expect(await moving.jsonValue()).toBe('none');
    await page.getByRole('button', { name: 'Zoom in' }).click();
    await zoomSettled(page);
    expect(await glowFilter()).toMatch(/^drop-shadow/);
    const hiddenNear = await page.locator('.derived-map-marker.is-cluster-hidden').count();
    // The grouping after a user zoom plays as Web Animations on the markers: no CSS transition, whose
    // events would run through the page's listeners for every marker and property.
    await page.evaluate(() => {
      const seen = { markers: 0, others: 0, transitionEvents: 0 };
      (window as unknown as { slides: typeof seen }).slides = seen;
      const animate = Element.prototype.animate;
      Element.prototype.animate = function (this: Element, ...args: Parameters<Element['animate']>) {
        if (this.matches('.leaflet-marker-icon.cluster-transition-active')) seen.markers += 1;
        else seen.others += 1;
        return animate.apply(this, args);
      };
      for (const type of ['transitionrun', 'transitionstart', 'transitionend'])
        document.addEventListener(type, () => (seen.transitionEvents += 1), true);
    });
    await page.getByRole('button', { name: 'Zoom out' }).click();
    await page.getByRole('button', { name: 'Zoom out' }).click();
    await page.getByRole('button', { name: 'Zoom out' }).click();
    await zoomSettled(page);
    await expect.poll(() => page.locator('.cluster-transition-active').count()).toBe(0);
    const slides = await page.evaluate(() => (window as unknown as { slides: unknown }).slides);
    expect(slides).toMatchObject({ others: 0, transitionEvents: 0 });
    expect((slides as { markers: number }).markers).toBeGreaterThan(0);
    const hiddenFar = await page.locator('.derived-map-marker.is-cluster-hidden').count();
    const badges = page.locator('.spawn-cluster-count:not([hidden])');
    expect(hiddenFar).toBeGreaterThan(hiddenNear);
    expect(await badges.count()).toBeGreaterThan(0);
    const badge = badges.first();
    const count = Number(await badge.innerText());
    expect(count).toBeGreaterThanOrEqual(2);
    const title = await badge.evaluate((el) => el.closest('.leaflet-marker-icon')!.getAttribute('title'));
    expect(title).toMatch(new RegExp(` · ${count}$`));
    await screenshot(page, 'map-woods-clustered');

    // A rebuild keeps the elements of markers whose looks did not change (pins added), and gives
    // changed ones new elements (another label font for extracts and transits); either way the
    // grouping carries over, and what is hidden stays out of sight, focus and the pointer's reach.
    const looks = () =>
      page.evaluate(() => {
        const old = new Set((window as unknown as { oldMarkers: HTMLElement[] }).oldMarkers);
        const all = [...document.querySelectorAll<HTMLElement>('.derived-map-marker')];
        const hidden = all.filter((el) => el.classList.contains('is-cluster-hidden'));
        const reachable = hidden.filter((el) => {
          el.focus();
          const box = el.getBoundingClientRect();
          const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          return (
            document.activeElement === el ||
            (hit !== null && el.contains(hit)) ||
            getComputedStyle(el).visibility !== 'hidden'
          );
        });
        return {
          looks: all.map((el) => `${el.title}|${el.classList.contains('is-cluster-hidden')}`),
          kept: all.filter((el) => old.has(el)).map((el) => el.title),
          newTransits: all.filter((el) => !old.has(el) && el.classList.contains('transit-marker')).length,
          spawns: all.filter((el) => [...el.classList].some((c) => c.startsWith('spawn-'))).map((el) => el.title),
          hidden: hidden.length,
          marked: hidden.filter((el) => el.inert && el.getAttribute('aria-hidden') === 'true' && el.tabIndex === -1)
            .length,
          reachable: reachable.length,
        };
      });
    const before = await page.evaluate(() => {
      const all = [...document.querySelectorAll<HTMLElement>('.derived-map-marker')];
      (window as unknown as { oldMarkers: HTMLElement[] }).oldMarkers = all;
      return all.map((el) => `${el.title}|${el.classList.contains('is-cluster-hidden')}`);
    });
    await show(page, { mapId: 'woods', players: true });
    await settle(page);
    const withPins = await looks();
    expect(withPins.kept).toHaveLength(before.length);
    expect(withPins).toMatchObject({ looks: before, hidden: hiddenFar, marked: hiddenFar, reachable: 0 });

    await show(page, { mapId: 'woods', players: true, extractLabelFont: 13 });
    await settle(page);
    const refont = await looks();
    expect(refont.kept).toEqual(refont.spawns);
    expect(refont.newTransits).toBeGreaterThan(0);
    expect(refont).toMatchObject({ looks: before, hidden: hiddenFar, marked: hiddenFar, reachable: 0 });
  });

  test('marker boxes from the sizes the relabel remembers equal boxes read afresh from layout', async () => {
    const page = await openPage();
    for (const mapId of ['woods', 'customs']) {
      await show(page, { mapId });
      await expectStatus(page, 'loaded');
      await settle(page);
      for (const button of ['Zoom in', 'Zoom in', 'Zoom out', 'Zoom out', 'Zoom out']) {
        await page.getByRole('button', { name: button }).click();
        await zoomSettled(page);
        const both = await page.evaluate(() => window.mapTest.markerBoxesBothWays());
        expect(both.remembered).toEqual(both.read);
      }
      // Somewhere along the way markers were grouped, so hidden markers were measured too.
      expect(await page.locator('.leaflet-marker-icon.is-cluster-hidden').count()).toBeGreaterThan(0);
    }
  });

  test('an identical relabel leaves task markers untouched, and a re-render keeps marker elements', async () => {
    const page = await openPage();
    await show(page, { mapId: 'customs' });
    await expectStatus(page, 'loaded');
    await page.getByRole('button', { name: 'Zoom in' }).click();
    await zoomSettled(page);
    await expect.poll(() => page.locator('.cluster-transition-active').count()).toBe(0);
    expect(await page.locator('.task-map-marker').count()).toBeGreaterThan(1);
    await page.evaluate(() => {
      const records: MutationRecord[] = [];
      const observer = new MutationObserver((list) => records.push(...list));
      for (const el of document.querySelectorAll('.task-map-marker'))
        observer.observe(el, { attributes: true, subtree: true, childList: true, characterData: true });
      (window as unknown as { taskRecords: MutationRecord[] }).taskRecords = records;
    });
    // A resize after the user zoomed keeps the view and relabels on the next frame.
    await page.evaluate(() => window.mapTest.resizeStage(962, 640));
    await settle(page);
    expect(await page.evaluate(() => (window as unknown as { taskRecords: MutationRecord[] }).taskRecords.length)).toBe(
      0,
    );

    const first = await page.locator('.task-map-marker').first().elementHandle();
    await page.evaluate(() => window.mapTest.rerender());
    await settle(page);
    expect(await first.evaluate((el) => el.isConnected)).toBe(true);
  });

  test('a resize refits until the user moves the view, then keeps it', async () => {
    const page = await openPage();
    await show(page, { mapId: 'customs' });
    await expectStatus(page, 'loaded');
    await page.evaluate(() => window.mapTest.resizeStage(640, 640));
    await settle(page);
    const refitted = await mapBox(page);
    expect(refitted.width).toBeLessThanOrEqual(640 - 36 + 1);
    expect(refitted.width).toBeGreaterThan((640 - 36) * 0.9);

    await page.getByRole('button', { name: 'Zoom in' }).click();
    await zoomSettled(page);
    const zoomed = await viewProbe(page);
    await page.evaluate(() => window.mapTest.resizeStage(960, 640));
    await settle(page);
    // Same zoom and the same centre, which now lies 160 px further right in the wider element.
    const kept = await viewProbe(page);
    expect(kept.span).toBeCloseTo(zoomed.span, 0);
    expect(kept.x - zoomed.x).toBeCloseTo(160, 0);
    expect(kept.y).toBeCloseTo(zoomed.y, 0);

    // A fit request restores the whole box; a focus pans its point to the centre.
    await show(page, { mapId: 'customs', fitVersion: 1 });
    await settle(page);
    expect((await viewProbe(page)).span).toBeLessThan(zoomed.span * 0.8);
    // The caution pin lies at (30, 40): focusing there puts its anchor in the centre of the element.
    await show(page, { mapId: 'customs', fitVersion: 1, players: true, focus: { x: 30, y: 40 }, focusVersion: 1 });
    await settle(page);
    const anchor = await page.evaluate(() => {
      const pane = new DOMMatrix(getComputedStyle(document.querySelector('.leaflet-map-pane')!).transform);
      const icon = new DOMMatrix(getComputedStyle(document.querySelector('.pin-map-marker.marker-caution')!).transform);
      return { x: icon.m41 + pane.m41, y: icon.m42 + pane.m42 };
    });
    expect(anchor.x).toBeCloseTo(480, -1);
    expect(anchor.y).toBeCloseTo(320, -1);
  });

  test('every marker kind draws, and a facing of 90 degrees points right', async () => {
    const page = await openPage();
    await show(page, { mapId: 'customs', players: true, showPinTime: true });
    await expectStatus(page, 'loaded');
    await settle(page);
    for (const selector of [
      '.pin-map-marker.marker-caution',
      '.pin-map-marker.marker-pin',
      '.self-position-marker',
      '.derived-map-marker',
      '.transit-marker',
      '.task-map-marker',
      '[data-stroke-count="1"]',
      '.leaflet-overlay-pane canvas',
    ]) {
      expect(await page.locator(selector).count(), selector).toBeGreaterThan(0);
    }
    const own = page.locator('.self-position-marker', { hasText: 'Operator' });
    expect(await own.locator('.marker-share-status').innerText()).toBe('Not shared yet');
    expect(await page.locator('.marker-owner', { hasText: 'Friend <b>' }).count()).toBe(1);
    const core = await own.locator('.self-position-core').boundingBox();
    const arrow = await own.locator('.fan-arrow').boundingBox();
    expect(arrow!.x + arrow!.width / 2).toBeGreaterThan(core!.x + core!.width);
    expect(Math.abs(arrow!.y + arrow!.height / 2 - (core!.y + core!.height / 2))).toBeLessThan(4);
    // The pin was made when the page was shown; a loaded machine may take a while to get here.
    expect(await page.locator('.marker-age').first().innerText()).toMatch(/^(just now|a little while ago)$/);
    await screenshot(page, 'map-customs-players');
  });

  test('strokes are drawn by the worker onto the handed-over canvas and look as the page renderer draws them', async () => {
    const page = await openPage();
    const map = page.locator('.map-view-leaflet');
    // The screenshot's pixels come back as base64 text: a list of millions of
    // numbers takes the protocol far longer to carry.
    const pixels = async (from = page) => {
      const png = await from.locator('.map-view-leaflet').screenshot();
      const rgba = await from.evaluate(async (data) => {
        const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob());
        const ctx = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d')!;
        ctx.drawImage(bitmap, 0, 0);
        const bytes = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(text);
      }, png.toString('base64'));
      return Buffer.from(rgba, 'base64');
    };
    const differing = (a: Uint8Array, b: Uint8Array, over: number) => {
      let count = 0;
      for (let i = 0; i < a.length; i += 4) {
        if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > over) count += 1;
      }
      return count;
    };
    const strokeLoad = { count: 6, points: 400 };
    await show(page, { mapId: 'customs', fitVersion: 1, strokeLoad: { count: 0, points: 0 } });
    await expectStatus(page, 'loaded');
    await settle(page);
    const bare = await pixels();

    const frame = await map.getAttribute('data-stroke-frame');
    await show(page, { mapId: 'customs', fitVersion: 1, strokeLoad });
    await page.waitForFunction(
      (before) => {
        const element = document.querySelector('.map-view-leaflet');
        return (
          element?.getAttribute('data-stroke-count') === '6' && element.getAttribute('data-stroke-frame') !== before
        );
      },
      frame,
      { timeout: 10_000 },
    );
    await settle(page);
    expect(await map.getAttribute('data-stroke-renderer')).toBe('worker');
    const byWorker = await pixels();
    await screenshot(page, 'map-strokes-worker');

    // The delete tool keeps the worker drawing.
    await show(page, { mapId: 'customs', fitVersion: 1, strokeLoad, deleteTool: true });
    await settle(page);
    expect(await map.getAttribute('data-stroke-renderer')).toBe('worker');

    // A page that cannot hand a canvas over draws the same strokes itself.
    const fallback = await testPage.browser.newPage({ viewport: { width: 960, height: 640 } });
    await fallback.addInitScript(
      () => delete (HTMLCanvasElement.prototype as { transferControlToOffscreen?: unknown }).transferControlToOffscreen,
    );
    await fallback.goto(testPage.rig.pageUrl);
    await fallback.waitForFunction(() => typeof window.mapTest === 'object');
    await show(fallback, { mapId: 'customs', fitVersion: 1, strokeLoad });
    await expectStatus(fallback, 'loaded');
    const fallbackMap = fallback.locator('.map-view-leaflet');
    await expect.poll(() => fallbackMap.getAttribute('data-stroke-renderer')).toBe('page');
    await settle(fallback);
    const byPage = await pixels(fallback);
    await screenshot(fallback, 'map-strokes-page');
    await fallback.close();

    const strokePixels = differing(byWorker, bare, 40);
    const apart = differing(byWorker, byPage, 80);
    expect(strokePixels).toBeGreaterThan(5000);
    // Leaflet rounds to whole pixels and simplifies more; that shows at the lines' edges only.
    expect(apart).toBeLessThan(strokePixels * 0.25);
  });

  test('map switches and unmount leave no instance, timer or listener behind', async () => {
    const page = await openPage();
    // One mount first, so one-time module set-up is part of the baseline.
    await show(page, { mapId: 'customs' });
    await expectStatus(page, 'loaded');
    await page.evaluate(() => window.mapTest.unmount());
    await settle(page);
    const baseline = await page.evaluate(() => window.mapTest.pendingWork());

    await show(page, { mapId: 'customs', showPinTime: true, aerialPercent: 50 });
    await expectStatus(page, 'loaded');
    await show(page, { mapId: 'factory', floorId: 'Basement' });
    await show(page, { mapId: 'laboratory', aerialPercent: 100 });
    expect(await page.locator('.leaflet-container').count()).toBe(1);
    await page.getByRole('button', { name: 'Zoom in' }).click();
    await page.evaluate(() => window.mapTest.unmount());
    await settle(page);
    expect(await page.locator('.leaflet-container').count()).toBe(0);
    await expect.poll(() => page.evaluate(() => window.mapTest.pendingWork()), { timeout: 10_000 }).toEqual(baseline);
  });
});
