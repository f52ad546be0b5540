// The LOCAL workspace in the built app: mouse and touch tools, undo, selection, map and floor
// memory, the mobile layout switch and stored panel widths.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { BrowserContext, CDPSession, Page } from 'playwright-core';
import { animationsSettled, mapSettled, nextFrames, openApp, screenshot, serveAppForFile } from './support';

/** Strokes the map draws (on its canvas; the container says how many). */
async function strokeCount(page: Page): Promise<number> {
  const value = await page
    .locator('[data-stroke-count]')
    .first()
    .getAttribute('data-stroke-count', { timeout: 1000 })
    .catch(() => null);
  return Number(value ?? 0);
}

const PIN_SELECTOR =
  '.leaflet-marker-icon.pin-map-marker:is(.marker-pin, .marker-move, .marker-caution, .marker-enemy, .marker-search)';

const app = serveAppForFile();

async function openWorkspace(options: {
  width: number;
  height: number;
  touch?: boolean;
  preferences?: Record<string, unknown>;
}) {
  const opened = await openApp(app.browser, app.url, {
    viewport: { width: options.width, height: options.height },
    touch: options.touch,
    preferences: options.preferences,
  });
  await mapSettled(opened.page);
  return opened;
}

async function mapCentre(page: Page) {
  const box = (await page.locator('.map-view-leaflet').boundingBox())!;
  return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
}

async function centres(page: Page, selector: string) {
  return page.$$eval(selector, (elements) =>
    elements.map((element) => {
      const rect = element.getBoundingClientRect();
      return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
    }),
  );
}

/** Hides the game-data markers so presses land on the bare map. */
async function hideLayers(page: Page) {
  for (const name of ['Extract', 'Spawn']) {
    await page.getByRole('button', { name, exact: true }).click();
    await page.getByRole('button', { name, exact: true, pressed: false }).waitFor();
  }
  await nextFrames(page);
}

async function drag(
  page: Page,
  from: { x: number; y: number },
  to: { x: number; y: number },
  button: 'left' | 'right' = 'left',
) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down({ button });
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up({ button });
}

describe('LOCAL workspace with a mouse', () => {
  let page: Page;
  let context: BrowserContext;
  let errors: Error[];

  beforeAll(async () => {
    ({ page, context, errors } = await openWorkspace({ width: 1400, height: 900 }));
    await hideLayers(page);
  });

  afterAll(async () => {
    expect(errors.map(String)).toEqual([]);
    await context.close();
  });

  test('pins of two types, a stroke, a range delete and two undos', async () => {
    const c = await mapCentre(page);
    await page.getByRole('button', { name: 'Pin', exact: true }).click();
    await page.mouse.click(c.x - 200, c.y);
    await page.getByRole('button', { name: 'Caution', exact: true }).click();
    await page.mouse.click(c.x + 200, c.y);
    await expect.poll(() => page.locator(PIN_SELECTOR).count()).toBe(2);
    expect(await page.locator('.leaflet-marker-icon.marker-caution').count()).toBe(1);

    await page.getByRole('button', { name: 'Pen', exact: true }).click();
    await drag(page, { x: c.x - 100, y: c.y + 100 }, { x: c.x + 100, y: c.y + 150 });
    await expect.poll(() => strokeCount(page)).toBe(1);
    // the pen stays armed for the next stroke
    expect(await page.locator('.local-app').getAttribute('data-armed-tool')).toBe('pen');

    await page.getByRole('button', { name: 'Range delete', exact: true }).click();
    await drag(page, { x: c.x + 150, y: c.y - 50 }, { x: c.x + 250, y: c.y + 50 });
    await expect.poll(() => page.locator('.leaflet-marker-icon.marker-caution').count()).toBe(0);
    expect(await page.locator(PIN_SELECTOR).count()).toBe(1);
    expect(await strokeCount(page)).toBe(1);
    await screenshot(page, 'workspace-desktop');

    const undo = page.getByRole('button', { name: 'Undo', exact: true });
    await undo.click();
    await expect.poll(() => page.locator('.leaflet-marker-icon.marker-caution').count()).toBe(1);
    await undo.click();
    await expect.poll(() => strokeCount(page)).toBe(0);
    expect(await page.locator(PIN_SELECTOR).count()).toBe(2);
  });

  test('the delete tool removes the stroke it is clicked on, and only on it', async () => {
    const c = await mapCentre(page);
    await page.getByRole('button', { name: 'Pen', exact: true }).click();
    await drag(page, { x: c.x - 100, y: c.y - 150 }, { x: c.x + 100, y: c.y - 150 });
    await expect.poll(() => strokeCount(page)).toBe(1);
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    // Beside the line nothing happens; on it, the stroke goes.
    await page.mouse.click(c.x, c.y - 120);
    expect(await strokeCount(page)).toBe(1);
    await page.mouse.click(c.x, c.y - 150);
    await expect.poll(() => strokeCount(page)).toBe(0);
    await page.keyboard.press('Escape');
  });

  test('a selected pin shows its card and takes a memo of at most 100 units', async () => {
    const [first] = await centres(page, '.leaflet-marker-icon.marker-pin');
    await page.mouse.click(first.x, first.y);
    // The chat panel's LOCAL memo field has the same name; this is the pin card's.
    const memo = page.locator('.selection-card').getByRole('textbox', { name: 'Memo' });
    await expect.poll(() => memo.count()).toBe(1);
    await memo.fill('x'.repeat(150));
    expect((await memo.inputValue()).length).toBe(100);
    expect(await page.locator('.memo-count').innerText()).toBe('100/100');
    expect(await page.locator('.selection-card .detail-map-slot').count()).toBe(1);
    // the surroundings map draws its background below the artwork, tiles included
    const panes = await page.locator('.detail-map-canvas').evaluate((canvas) => ({
      background: Number(getComputedStyle(canvas.querySelector('.leaflet-detail-background-pane')!).zIndex),
      tiles: Number(getComputedStyle(canvas.querySelector('.leaflet-tile-pane')!).zIndex),
    }));
    expect(panes.background).toBeLessThan(panes.tiles);
  });

  test('surroundings maps never pile up over many selections', async () => {
    const pins = await centres(page, PIN_SELECTOR);
    for (let i = 0; i < 20; i += 1) {
      const p = pins[i % pins.length];
      await page.mouse.click(p.x, p.y);
      await nextFrames(page, 1);
    }
    await page.locator('.selection-card .detail-map-slot .leaflet-container').waitFor();
    await animationsSettled(page);
    expect(await page.locator('.leaflet-container').count()).toBeLessThanOrEqual(2);
  });

  test('the floor chosen on a map comes back after visiting another map', async () => {
    const slider = page.getByRole('slider', { name: 'Floor' });
    await slider.focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => page.locator('.floor-position').innerText()).toBe('3/5');
    const floorId = await page.locator('.map-view').getAttribute('data-floor-id');
    const mapSelect = page.getByRole('combobox', { name: 'MAP' });
    await mapSelect.selectOption('woods');
    await expect.poll(() => page.locator('.map-view').getAttribute('data-map-id')).toBe('woods');
    // LOCAL pins of another map are not shown, but are kept
    expect(await page.locator(PIN_SELECTOR).count()).toBe(0);
    await mapSelect.selectOption('customs');
    await expect.poll(() => page.locator('.map-view').getAttribute('data-map-id')).toBe('customs');
    expect(await page.locator('.floor-position').innerText()).toBe('3/5');
    expect(await page.locator('.map-view').getAttribute('data-floor-id')).toBe(floorId);
    await expect.poll(() => page.locator(PIN_SELECTOR).count()).toBe(2);
  });

  test('a right-drag pans without drawing, and a middle click fits the map again', async () => {
    const [before] = await centres(page, '.leaflet-marker-icon.marker-pin');
    await page.getByRole('button', { name: 'Pen', exact: true }).click();
    await drag(page, { x: before.x + 40, y: before.y + 40 }, { x: before.x + 100, y: before.y + 70 }, 'right');
    const pinAt = async () => (await centres(page, '.leaflet-marker-icon.marker-pin'))[0];
    const near = (a: { x: number; y: number }, x: number, y: number) =>
      Math.abs(a.x - x) <= 1 && Math.abs(a.y - y) <= 1;
    await expect.poll(async () => near(await pinAt(), before.x + 60, before.y + 30)).toBe(true);
    const moved = await pinAt();
    expect(await strokeCount(page)).toBe(0);
    expect(await page.locator('.local-app').getAttribute('data-armed-tool')).toBe('pen');
    await page.getByRole('button', { name: 'Pen', exact: true }).click();
    await page.mouse.click(moved.x + 40, moved.y + 40, { button: 'middle' });
    await expect.poll(async () => near(await pinAt(), before.x, before.y)).toBe(true);
  });

  test('a dragged panel width survives a reload', async () => {
    const handle = (await page.locator('.panel-resize-left').boundingBox())!;
    const x = handle.x + handle.width / 2;
    const y = handle.y + 200;
    await drag(page, { x, y }, { x: x + 80, y });
    const width = () =>
      page.locator('.local-app').evaluate((el) => (el as HTMLElement).style.getPropertyValue('--left-panel-width'));
    await expect.poll(width).toBe('380px');
    await page.reload();
    await page.waitForSelector('.local-app');
    expect(await width()).toBe('380px');
  });
});

async function touch(
  cdp: CDPSession,
  type: 'touchStart' | 'touchMove' | 'touchEnd',
  points: { x: number; y: number; id: number }[],
) {
  await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id })) });
}

describe('LOCAL workspace with touch', () => {
  let page: Page;
  let context: BrowserContext;
  let errors: Error[];
  let cdp: CDPSession;

  beforeAll(async () => {
    ({ page, context, errors } = await openWorkspace({ width: 1024, height: 700, touch: true }));
    cdp = await context.newCDPSession(page);
    await page.locator('.mobile-map-dock').getByRole('button', { name: 'Display' }).tap();
    await hideLayers(page);
    await page.locator('.mobile-map-dock').getByRole('button', { name: 'Map' }).tap();
  });

  afterAll(async () => {
    expect(errors.map(String)).toEqual([]);
    await context.close();
  });

  test('the mobile dock shows at 1024 px with touch', async () => {
    expect(await page.locator('.local-app').getAttribute('data-mobile')).toBe('');
    expect(await page.locator('.mobile-map-dock').isVisible()).toBe(true);
  });

  test('one tap makes exactly one pin', async () => {
    const c = await mapCentre(page);
    await page.getByRole('button', { name: 'Caution', exact: true }).tap();
    await page.touchscreen.tap(c.x - 150, c.y + 60);
    await expect.poll(() => page.locator(PIN_SELECTOR).count()).toBe(1);
    await animationsSettled(page);
    expect(await page.locator(PIN_SELECTOR).count()).toBe(1);
    // a tap on the marker selects it and opens the right drawer, without placing anything
    await page.getByRole('button', { name: 'Caution', exact: true }).tap();
    const [marker] = await centres(page, PIN_SELECTOR);
    await page.touchscreen.tap(marker.x, marker.y);
    await expect.poll(() => page.locator('.right-panel .selection-card').count()).toBe(1);
    expect(await page.locator(PIN_SELECTOR).count()).toBe(1);
    await animationsSettled(page);
    await screenshot(page, 'workspace-mobile-drawer');
    await page.locator('.mobile-map-dock').getByRole('button', { name: 'Map' }).tap();
    expect(await page.locator('.right-panel').count()).toBe(0);
  });

  test('a pinch zooms with the point under the fingers held in place', async () => {
    const c = await mapCentre(page);
    for (const [i, dx] of [0, 60].entries()) {
      await page.getByRole('button', { name: 'Enemy', exact: true }).tap();
      await page.touchscreen.tap(c.x + dx, c.y);
      await expect.poll(() => page.locator('.leaflet-marker-icon.marker-enemy').count()).toBe(i + 1);
    }
    await animationsSettled(page);
    const before = await centres(page, '.leaflet-marker-icon.marker-enemy');
    expect(before).toHaveLength(2);
    await touch(cdp, 'touchStart', [{ x: c.x - 50, y: c.y, id: 1 }]);
    await touch(cdp, 'touchStart', [
      { x: c.x - 50, y: c.y, id: 1 },
      { x: c.x + 50, y: c.y, id: 2 },
    ]);
    for (let step = 1; step <= 10; step += 1) {
      const half = 50 + 5 * step;
      await touch(cdp, 'touchMove', [
        { x: c.x - half, y: c.y, id: 1 },
        { x: c.x + half, y: c.y, id: 2 },
      ]);
      await nextFrames(page, 1);
    }
    await touch(cdp, 'touchEnd', []);
    const [anchorBefore, otherBefore] = [...before].sort((a, b) => a.x - b.x);
    // Held in place and, with the spread doubled, zoomed in by one level around the fingers, once the zoom settles.
    const offsets = async () => {
      const [anchor, other] = [...(await centres(page, '.leaflet-marker-icon.marker-enemy'))].sort((a, b) => a.x - b.x);
      return [
        Math.abs(anchor.x - anchorBefore.x),
        Math.abs(anchor.y - anchorBefore.y),
        Math.abs(other.x - anchor.x - 2 * (otherBefore.x - anchorBefore.x)),
      ].every((offset) => offset <= 1);
    };
    await expect.poll(offsets, { timeout: 10_000 }).toBe(true);
  });

  test('a second finger cancels a stroke', async () => {
    const c = await mapCentre(page);
    await page.getByRole('button', { name: 'Pen', exact: true }).tap();
    await touch(cdp, 'touchStart', [{ x: c.x - 100, y: c.y + 100, id: 1 }]);
    for (let step = 1; step <= 5; step += 1) {
      await touch(cdp, 'touchMove', [{ x: c.x - 100 + step * 20, y: c.y + 100, id: 1 }]);
      await nextFrames(page, 1);
    }
    expect(await page.locator('.map-live-stroke').count()).toBe(1);
    await touch(cdp, 'touchStart', [
      { x: c.x, y: c.y + 100, id: 1 },
      { x: c.x + 80, y: c.y + 40, id: 2 },
    ]);
    await touch(cdp, 'touchMove', [
      { x: c.x + 10, y: c.y + 100, id: 1 },
      { x: c.x + 90, y: c.y + 40, id: 2 },
    ]);
    await touch(cdp, 'touchEnd', []);
    await expect.poll(() => page.locator('.map-live-stroke').count()).toBe(0);
    await nextFrames(page);
    expect(await strokeCount(page)).toBe(0);
    await screenshot(page, 'workspace-mobile');
  });

  test('at 1025 px with touch there is no mobile layout; doubled text leaves the header capped and the map alone', async () => {
    const wide = await openWorkspace({
      width: 1025,
      height: 700,
      touch: true,
      preferences: {
        uiTextSizePercent: 200,
        extractLabelFont: 11,
        taskLabelFont: 11,
        pinLabelFont: 11,
        selfPositionLabelFont: 11,
      },
    });
    expect(await wide.page.locator('.local-app').getAttribute('data-mobile')).toBeNull();
    expect(await wide.page.locator('.mobile-map-dock').count()).toBe(0);
    const size = (selector: string) =>
      wide.page
        .locator(selector)
        .first()
        .evaluate((el) => parseFloat(getComputedStyle(el).fontSize));
    expect(await size('.map-controls-section .section-heading')).toBeCloseTo(22, 1);
    expect(await size('.brand-line h1')).toBeCloseTo(18 * 1.3, 1);
    expect(await size('.leaflet-marker-icon .marker-label')).toBeCloseTo(11, 1);
    await wide.context.close();
  });
});
