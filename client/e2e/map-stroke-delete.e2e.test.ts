// The delete tool on pen strokes in the LOCAL workspace of the built app: found by position
// while the worker draws them, through Leaflet's own lines where the page draws them (no
// OffscreenCanvas, or a worker that died), by mouse and by touch.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import {
  armedTool,
  cursorAt,
  hideLayers,
  mapCentre,
  penStroke,
  renderer,
  strokeCount,
  type Point,
} from './strokeTools';
import { mapSettled, nextFrames, openApp, screenshot, serveAppForFile, type OpenedApp } from './support';

/** A click that deletes nothing: the count stays and the tool stays armed once the page has drawn. */
async function clickMisses(page: Page, p: Point) {
  const before = await strokeCount(page);
  await page.mouse.click(p.x, p.y);
  await nextFrames(page);
  expect(await strokeCount(page)).toBe(before);
  expect(await armedTool(page)).toBe('delete');
}

// How each renderer is reached: the default, no OffscreenCanvas, and a worker that fails.
const RENDERERS = [
  { name: 'the worker draws the strokes', expected: 'worker', before: async () => {} },
  {
    name: 'the page draws them: no OffscreenCanvas',
    expected: 'page',
    before: (page: Page) =>
      page.addInitScript(
        () =>
          delete (HTMLCanvasElement.prototype as { transferControlToOffscreen?: unknown }).transferControlToOffscreen,
      ),
  },
  {
    name: 'the page draws them: the worker died',
    expected: 'page',
    before: (page: Page) =>
      page.route(/strokeCanvas\.worker[^/]*\.js/, (route) =>
        route.fulfill({ contentType: 'text/javascript', body: 'throw new Error("stroke worker down");' }),
      ),
  },
] as const;

const app = serveAppForFile();

describe.each(RENDERERS)('LOCAL delete tool with a mouse, $name', ({ expected, before }) => {
  let opened: OpenedApp;
  let page: Page;

  beforeAll(async () => {
    opened = await openApp(app.browser, app.url, { viewport: { width: 1400, height: 900 }, before });
    page = opened.page;
    await mapSettled(page);
    await hideLayers(page);
  });

  afterAll(async () => {
    expect(opened.errors.map(String)).toEqual([]);
    await opened.context.close();
  });

  test('a click on a stroke deletes it, beside it nothing; the hover shows it; after a zoom too', async () => {
    const c = await mapCentre(page);
    const upper = { from: { x: c.x - 100, y: c.y - 100 }, to: { x: c.x + 100, y: c.y - 100 } };
    const lower = { from: { x: c.x - 100, y: c.y + 100 }, to: { x: c.x + 100, y: c.y + 100 } };
    await penStroke(page, upper.from, upper.to);
    await penStroke(page, lower.from, lower.to);
    await expect.poll(() => renderer(page)).toBe(expected);

    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    expect(await renderer(page)).toBe(expected);
    // The hover cursor marks a stroke the click would take.
    await expect.poll(() => cursorAt(page, { x: c.x + 20, y: c.y - 103 })).toBe('crosshair');
    await expect.poll(() => cursorAt(page, { x: c.x + 20, y: c.y - 120 })).toMatch(/not-allowed$/);
    await screenshot(page, `stroke-delete-hover-${expected}`);

    // Beside the line and past its end nothing happens; within a few pixels of it, it goes.
    await clickMisses(page, { x: c.x, y: c.y - 115 });
    await clickMisses(page, { x: c.x + 120, y: c.y - 100 });
    await page.mouse.click(c.x + 20, c.y - 104);
    await expect.poll(() => strokeCount(page)).toBe(1);
    // The tool disarms after a delete.
    await expect.poll(() => armedTool(page)).toBe('none');

    // Zoomed in one level around the centre, the lower stroke lies twice as far from it.
    await page.getByRole('button', { name: 'Zoom in', exact: true }).click();
    await mapSettled(page);
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await clickMisses(page, { x: c.x + 40, y: c.y + 100 });
    await page.mouse.click(c.x + 40, c.y + 202);
    await expect.poll(() => strokeCount(page)).toBe(0);
    await page.getByRole('button', { name: 'Fit map to view', exact: true }).click();
  });

  test('a marker over a stroke takes the click for itself', async () => {
    const c = await mapCentre(page);
    await page.getByRole('button', { name: 'Caution', exact: true }).click();
    await page.mouse.click(c.x, c.y + 40);
    const marker = page.locator('.leaflet-marker-icon.marker-caution');
    await expect.poll(() => marker.count()).toBe(1);
    const box = (await marker.boundingBox())!;
    const middle = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await penStroke(page, { x: middle.x - 80, y: middle.y }, { x: middle.x + 80, y: middle.y });

    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await page.mouse.click(middle.x, middle.y);
    await expect.poll(() => marker.count()).toBe(0);
    expect(await strokeCount(page)).toBe(1);
    await page.keyboard.press('Escape');
  });
});

describe.each(RENDERERS.slice(0, 2))('LOCAL delete tool with touch, $name', ({ expected, before }) => {
  test('a tap on a stroke deletes it, a tap beside it does not', async () => {
    const opened = await openApp(app.browser, app.url, { viewport: { width: 1024, height: 700 }, touch: true, before });
    const { page } = opened;
    await mapSettled(page);
    await hideLayers(page, true);
    const c = await mapCentre(page);

    // Drawn with the mouse: a touch drag right before a tap would make the browser swallow the tap.
    await penStroke(page, { x: c.x - 100, y: c.y + 60 }, { x: c.x + 100, y: c.y + 60 });
    expect(await renderer(page)).toBe(expected);

    await page.getByRole('button', { name: 'Delete', exact: true }).tap();
    await expect.poll(() => armedTool(page)).toBe('delete');
    await page.touchscreen.tap(c.x, c.y + 80);
    await nextFrames(page);
    expect(await strokeCount(page)).toBe(1);
    expect(await armedTool(page)).toBe('delete');
    await page.touchscreen.tap(c.x, c.y + 63);
    await expect.poll(() => strokeCount(page)).toBe(0);

    expect(opened.errors.map(String)).toEqual([]);
    await opened.context.close();
  });
});
