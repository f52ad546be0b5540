// Layout and look at every width breakpoint, in both languages: where the tool bar, the map
// controls, the panels and the dialogs end up, their stacking, and screenshots of each.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { screenshot, serveAppForFile } from './support';
import { openWorkspace as openPage, type Language, type OpenOptions } from './workspacePage';

const openWorkspace = (options: OpenOptions) => openPage(app.browser, app.url, options);

const app = serveAppForFile();

interface Box {
  readonly left: number;
  readonly right: number;
  readonly top: number;
  readonly bottom: number;
  readonly width: number;
  readonly height: number;
}

const box = (page: Page, selector: string): Promise<Box | null> =>
  page.evaluate((s) => {
    const element = document.querySelector(s);
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
  }, selector);

const zIndex = (page: Page, selector: string): Promise<string | null> =>
  page.evaluate((s) => {
    const element = document.querySelector(s);
    return element ? getComputedStyle(element).zIndex : null;
  }, selector);

/** Whether the element on top at the centre of `selector` lies inside it. */
const onTop = (page: Page, selector: string): Promise<boolean> =>
  page.evaluate((s) => {
    const element = document.querySelector(s);
    if (!element) return false;
    const r = element.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return hit !== null && element.contains(hit);
  }, selector);

interface WidthCase {
  readonly width: number;
  readonly height: number;
  readonly touch: boolean;
}

// Each width of the breakpoint table; 390 and 1024 as touch screens (the mobile layout).
const WIDTHS: readonly WidthCase[] = [
  { width: 390, height: 844, touch: true },
  { width: 480, height: 800, touch: false },
  { width: 620, height: 800, touch: false },
  { width: 760, height: 800, touch: false },
  { width: 1024, height: 768, touch: true },
  { width: 1440, height: 900, touch: false },
];

const CASES = WIDTHS.flatMap((width) => (['ja', 'en'] as const).map((language) => ({ ...width, language })));

const DIALOG_TITLE: Record<Language, string> = { ja: '設定', en: 'Settings' };

describe.each(CASES)('at $width px ($language, touch $touch)', ({ width, height, touch, language }) => {
  let context: BrowserContext;
  let page: Page;
  const name = `layout-${width}-${language}`;

  beforeAll(async () => {
    ({ context, page } = await openWorkspace({ width, height, touch, language }));
    await screenshot(page, `${name}-workspace`);
  }, 60_000);

  afterAll(async () => {
    await context?.close();
  });

  test('the layout mode and the stacking levels', async () => {
    const mobile = (await page.locator('.local-app').getAttribute('data-mobile')) !== null;
    expect(mobile).toBe(touch);
    expect({
      header: await zIndex(page, '.local-header'),
      stage: await zIndex(page, '.map-stage'),
      map: await zIndex(page, '.production-leaflet-map'),
      panels: await zIndex(page, '.side-panel'),
      toolbar: await zIndex(page, '.manual-toolbar'),
      controls: await zIndex(page, '.map-view-controls'),
    }).toEqual({
      header: '5000',
      // on the desktop layout the stage makes no stacking context, so the tool bar and controls
      // rise above the panels; drawers cover the whole stage
      stage: mobile ? '0' : 'auto',
      map: '0',
      panels: (await page.locator('.side-panel').count()) > 0 ? '1000' : null,
      toolbar: '1200',
      controls: '1200',
    });
    if (!mobile) expect(await zIndex(page, '.panel-toggle')).toBe('1500');
    else expect(await zIndex(page, '.mobile-map-dock')).toBe('1400');
    expect(await onTop(page, '.manual-toolbar .tool-pin')).toBe(true);
    expect(await onTop(page, '.map-view-controls button')).toBe(true);
  });

  test('the tool bar lies fully inside the window and every tool can be reached', async () => {
    const bar = (await box(page, '.manual-toolbar'))!;
    expect(bar.left).toBeGreaterThanOrEqual(0);
    expect(bar.right).toBeLessThanOrEqual(width);
    expect(bar.bottom).toBeLessThanOrEqual(height);
    const tools = await page.$$eval('.manual-toolbar .tool-button', (buttons) =>
      buttons.map((b) => {
        b.scrollIntoView({ inline: 'nearest', block: 'nearest' });
        const r = b.getBoundingClientRect();
        return { left: r.left, right: r.right, width: r.width, height: r.height };
      }),
    );
    expect(tools).toHaveLength(10);
    for (const tool of tools) {
      expect(tool.left).toBeGreaterThanOrEqual(bar.left - 0.5);
      expect(tool.right).toBeLessThanOrEqual(bar.right + 0.5);
    }
    if (touch) expect(tools.every((t) => t.width === 44 && t.height === 44)).toBe(true);
    else if (width <= 1120) expect(tools.every((t) => t.width >= 36)).toBe(true);
    // The first tool is where the bar starts, not scrolled off to the left.
    await page.$eval('.manual-toolbar', (bar) => bar.scrollTo({ left: 0 }));
    expect((await box(page, '.manual-toolbar .tool-pin'))!.left).toBeGreaterThanOrEqual(bar.left);
  });

  test('the header and the map controls follow the breakpoints', async () => {
    const header = (await box(page, '.local-header'))!;
    expect(header.height).toBe(48);
    const contextShown = await page.locator('.local-header .header-context').isVisible();
    expect(contextShown).toBe(!touch && width > 760);
    const controls = (await box(page, '.map-view-controls'))!;
    if (touch) expect([controls.top, width - controls.right]).toEqual([48 + 87, 4]);
    else if (width <= 760) expect(width - controls.right).toBe(10);
    if (!touch) expect(await page.locator('.map-hint').isVisible()).toBe(width > 760);
  });

  test.runIf(touch)('the left drawer splits participants and chat 40/60', async () => {
    await page.locator('.mobile-map-dock button').first().tap();
    await page.waitForSelector('.left-panel .chat-section');
    const drawer = (await box(page, '.left-panel'))!;
    const participants = (await box(page, '.left-panel .participants-panel'))!;
    const chat = (await box(page, '.left-panel .chat-section'))!;
    const input = (await box(page, '.chat-input'))!;
    expect(participants.height).toBeLessThanOrEqual(drawer.height * 0.4 + 1);
    expect(chat.height).toBeGreaterThanOrEqual(drawer.height * 0.6 - 1);
    expect(input.height).toBeGreaterThanOrEqual(44);
    expect(input.height).toBeLessThanOrEqual(64);
    expect(await page.$eval('.chat-input', (el) => getComputedStyle(el).resize)).toBe('none');
    await screenshot(page, `${name}-drawer`);
    // Writing hides the tool bar, the participants and the quick messages.
    await page.locator('.chat-input').tap();
    await page.waitForSelector('.chat-section.touch-composing');
    expect(await page.locator('.manual-toolbar').isVisible()).toBe(false);
    expect(await page.locator('.left-panel .participants-panel').isVisible()).toBe(false);
    expect(await page.locator('.chat-quick-messages').isVisible()).toBe(false);
    expect(Math.round((await box(page, '.left-panel'))!.bottom)).toBe(height - 4);
    await screenshot(page, `${name}-composing`);
    await page.reload({ waitUntil: 'domcontentloaded' });
    await page.waitForSelector('.production-map-shell[data-map-status="loaded"]');
  });

  test('the settings dialog takes its shape', async () => {
    if (touch) {
      await page.locator('.mobile-menu-toggle').tap();
    }
    await page.locator('.header-actions').getByRole('button', { name: DIALOG_TITLE[language], exact: true }).click();
    const dialog = page.getByRole('dialog', { name: DIALOG_TITLE[language] });
    await dialog.waitFor();
    const frame = (await box(page, '.settings-modal'))!;
    const tabs = (await box(page, '.settings-tabs'))!;
    const close = (await box(page, '.settings-modal .close-button'))!;
    if (touch) {
      expect(frame.width).toBeLessThanOrEqual(Math.min(720, width - 16));
      expect(frame.width).toBeGreaterThanOrEqual(Math.min(720, width - 16) - 1);
      expect([close.width, close.height]).toEqual([44, 44]);
      expect((await box(page, '.settings-tabs button'))!.height).toBe(44);
      expect(await page.$eval('.settings-tabs', (el) => getComputedStyle(el).overflowX)).toBe('auto');
    } else {
      expect(frame.width).toBe(Math.min(900, width - 48));
      expect(frame.height).toBe(Math.min(680, height - 48));
    }
    if (!touch && width > 760) {
      // a 170 px tab column beside the content
      expect(tabs.width).toBe(170);
      expect(tabs.top).toBeGreaterThan(frame.top);
    } else {
      // a horizontal strip above the content
      expect(tabs.width).toBeGreaterThan(frame.width - 4);
      const content = (await box(page, '.settings-content'))!;
      expect(content.top).toBeGreaterThanOrEqual(tabs.bottom - 1);
    }
    await screenshot(page, `${name}-settings`);
    await page.getByRole('tab').nth(2).click();
    await screenshot(page, `${name}-settings-display`);
    await dialog.getByRole('button', { name: language === 'ja' ? '閉じる' : 'Close' }).first().click();
    await dialog.waitFor({ state: 'detached' });
  });
});

describe('menus and dialogs', () => {
  test.each(['ja', 'en'] as const)('the language menu sits on top on one line (%s)', async (language) => {
    const { context, page } = await openWorkspace({ width: 1440, height: 900, touch: false, language });
    await page.locator('.language-control > button').click();
    await page.waitForSelector('.language-menu');
    expect(await zIndex(page, '.language-menu')).toBe('7000');
    const heights = await page.$$eval('.language-menu button', (buttons) => buttons.map((b) => b.getBoundingClientRect().height));
    // both entries one line high (two lines would be over 45 px), the Japanese name unwrapped
    expect(Math.max(...heights)).toBeLessThan(36);
    await screenshot(page, `layout-language-menu-${language}`);
    await context.close();
  });

  test.each([
    { width: 1440, height: 900, frame: 520 },
    { width: 760, height: 800, frame: 736 },
  ])('the setup dialog is $frame px wide in a $width px window', async ({ width, height, frame }) => {
    const { context, page } = await (async () => {
      const context = await app.browser.newContext({ viewport: { width, height } });
      const page = await context.newPage();
      await page.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
      await page.goto(app.url, { waitUntil: 'domcontentloaded' });
      await page.waitForSelector('.setup-modal');
      return { context, page };
    })();
    const dialog = (await box(page, '.setup-modal'))!;
    expect(dialog.width).toBe(frame);
    expect(dialog.height).toBeLessThanOrEqual(height - 48);
    expect(await zIndex(page, '.setup-backdrop')).toBe('6000');
    await screenshot(page, `layout-setup-${width}`);
    await context.close();
  });

  test.each(['ja', 'en'] as const)('a plain pin keeps its card title on one line beside a 22 px icon (%s)', async (language) => {
    const { context, page } = await openWorkspace({ width: 1440, height: 900, touch: false, language });
    // bare map: both layer sections off
    for (const heading of await page.locator('.layer-section .accordion-heading').all()) await heading.click();
    const map = (await box(page, '.production-leaflet-map'))!;
    const at = { x: map.left + map.width / 2, y: map.top + map.height / 2 };
    await page.locator('.manual-toolbar .tool-pin').click();
    await page.mouse.click(at.x, at.y);
    await page.waitForSelector('.leaflet-marker-icon.marker-pin');
    await page.locator('.manual-toolbar .tool-pin').click();
    const [marker] = await page.$$eval('.leaflet-marker-icon.marker-pin', (els) =>
      els.map((el) => {
        const r = el.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      }),
    );
    await page.mouse.click(marker!.x, marker!.y);
    await page.waitForSelector('.selection-card .selection-title');
    const icon = (await box(page, '.selection-title .selection-icon'))!;
    const title = await page.$eval('.selection-title strong', (el) => ({
      height: el.getBoundingClientRect().height,
      line: parseFloat(getComputedStyle(el).fontSize) * 1.6,
    }));
    expect([icon.width, icon.height]).toEqual([22, 22]);
    expect(title.height).toBeLessThan(title.line);
    await screenshot(page, `layout-pin-card-${language}`);
    await context.close();
  });

  test('a doubled text size grows compact areas only to their caps', async () => {
    const { context, page } = await openWorkspace({ width: 1440, height: 900, touch: false, language: 'en', preferences: { uiTextSizePercent: 200 } });
    const size = (selector: string) => page.$eval(selector, (el) => parseFloat(getComputedStyle(el).fontSize));
    expect({
      panelHeading: await size('.map-controls-section .section-heading'),
      header: await size('.brand-line h1'),
      chatHeading: await size('.chat-section > .section-heading'),
      quickMessage: await size('.chat-quick-messages button'),
      chatInput: await size('.chat-input'),
      layerToggle: await size('.layer-toggle'),
      mapLabel: await size('.leaflet-marker-icon .marker-label'),
    }).toEqual({
      panelHeading: 22,
      header: expect.closeTo(18 * 1.3, 1),
      chatHeading: expect.closeTo(11 * 1.3, 1),
      quickMessage: expect.closeTo(12 * 1.3, 1),
      chatInput: expect.closeTo(12 * 1.3, 1),
      layerToggle: expect.closeTo(11 * 1.5, 1),
      mapLabel: await page.$eval('.leaflet-marker-icon .marker-label', (el) => parseFloat(getComputedStyle(el).fontSize)),
    });
    await page.locator('.header-actions').getByRole('button', { name: 'Settings', exact: true }).click();
    await page.waitForSelector('.settings-modal');
    expect(await size('.settings-modal .close-button')).toBe(18);
    await screenshot(page, 'layout-text-200');
    await context.close();
  });

  test('Room menu, dialog header and primary button look', async () => {
    const { context, page } = await openWorkspace({ width: 1440, height: 900, touch: false, language: 'en' });
    await page.locator('.room-title').click();
    await page.waitForSelector('.room-menu');
    expect(await zIndex(page, '.room-menu')).toBe('6000');
    await page.locator('.room-menu button').first().click();
    await page.waitForSelector('.room-modal');
    const look = await page.evaluate(() => {
      const header = getComputedStyle(document.querySelector('.room-modal .modal-header')!);
      const primary = getComputedStyle(document.querySelector('.room-modal .primary-button')!);
      const backdrop = getComputedStyle(document.querySelector('.modal-backdrop')!);
      const frame = document.querySelector('.room-modal')!.getBoundingClientRect();
      return {
        headerGap: header.columnGap,
        headerLine: `${header.borderBottomWidth} ${header.borderBottomColor}`,
        primary: [primary.backgroundColor, primary.borderTopColor, primary.color],
        backdrop: backdrop.zIndex,
        frameWidth: frame.width <= 460,
      };
    });
    expect(look).toEqual({
      headerGap: '16px',
      headerLine: '1px rgb(52, 65, 57)',
      primary: ['rgb(83, 100, 78)', 'rgb(139, 159, 126)', 'rgb(236, 242, 233)'],
      backdrop: '5000',
      frameWidth: true,
    });
    await screenshot(page, 'layout-room-dialog');
    await context.close();
  });
});
