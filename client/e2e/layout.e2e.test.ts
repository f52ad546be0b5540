// Layout and look at every width breakpoint, in both languages: where the tool bar, the map
// controls, the panels and the dialogs end up, their stacking, and screenshots of each.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { copyFor } from '../src/text/copy';
import { openDesktopIntegrationStep, type ScannerBridge } from './scannerBridge';
import { nextFrames, openApp, screenshot, serveAppForFile } from './support';
import type { Language } from '../src/preferences/preferences';
import { openWorkspace as openPage, type OpenOptions } from './workspacePage';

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

// Each width of the breakpoint table, and the touch screens of the mobile layout: a phone upright and held
// sideways, a tablet, and the widest touch screen that still has it.
const WIDTHS: readonly WidthCase[] = [
  { width: 390, height: 844, touch: true },
  { width: 844, height: 390, touch: true },
  { width: 820, height: 1180, touch: true },
  { width: 1024, height: 768, touch: true },
  { width: 480, height: 800, touch: false },
  { width: 620, height: 800, touch: false },
  { width: 740, height: 800, touch: false },
  { width: 760, height: 800, touch: false },
  { width: 1400, height: 900, touch: false },
];

const intersects = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/**
 * Whether the pixels of a strip along a panel's inner edge stay the same when the map under it is hidden: the
 * panel is opaque there, and no map text reads through it. The strip lies within the panel's 10 px padding, where
 * only the panel itself is drawn.
 */
async function panelHidesMap(page: Page, panel: Box, side: 'left' | 'right', bottom = panel.bottom): Promise<boolean> {
  const strip = {
    x: side === 'left' ? panel.right - 9 : panel.left + 1,
    y: panel.top,
    width: 8,
    height: Math.min(panel.bottom, bottom) - panel.top,
  };
  const withMap = await page.screenshot({ clip: strip });
  await page.addStyleTag({ content: '.map-view-leaflet { visibility: hidden !important; }' });
  await nextFrames(page);
  const withoutMap = await page.screenshot({ clip: strip });
  await page.evaluate(() => document.querySelector('style:last-of-type')?.remove());
  await nextFrames(page);
  return withMap.equals(withoutMap);
}

const HINT: Record<Language, { idle: string; pin: string }> = {
  ja: { idle: '1本指で移動 · 2本指で拡大縮小', pin: 'ピン · タップで設置' },
  en: { idle: 'Drag to pan · Pinch to zoom', pin: 'Pin · Tap to place' },
};

const CASES = WIDTHS.flatMap((width) => (['ja', 'en'] as const).map((language) => ({ ...width, language })));

const DIALOG_TITLE: Record<Language, string> = { ja: '設定', en: 'Settings' };

describe.each(CASES)('at $width px ($language, touch $touch)', ({ width, height, touch, language }) => {
  let context: BrowserContext;
  let page: Page;
  const name = `layout-${width}-${language}`;

  beforeAll(async () => {
    ({ context, page } = await openWorkspace({ width, height, touch, language }));
    // The map's points show once the first marker pass ends, some slices after the map itself.
    await page.locator('[data-markers="drawn"]').waitFor();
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
      map: await zIndex(page, '.map-view-leaflet'),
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
    const rightPanel = await box(page, '.right-panel');
    if (touch) expect([controls.top, width - controls.right]).toEqual([48 + 87, 4]);
    // 10 px (at most 760) or 14 px from the map's right edge, beside the right panel when it is open
    else expect((rightPanel?.left ?? width) - controls.right).toBe(width <= 760 ? 10 : 14);
    // The mobile layout shows its hint below the dock, except on a phone held sideways.
    const hintShown = touch ? height > 500 : width > 760;
    expect(await page.locator('.map-hint').isVisible()).toBe(hintShown);
    if (touch && hintShown) {
      expect((await box(page, '.map-hint'))!.top).toBe(48 + 57);
      expect(await page.locator('.map-hint').textContent()).toBe(HINT[language].idle);
      await page.locator('.manual-toolbar .tool-pin').tap();
      await expect.poll(() => page.locator('.map-hint').textContent()).toBe(HINT[language].pin);
      await screenshot(page, `${name}-hint`);
      await page.locator('.manual-toolbar .tool-pin').tap();
      await expect.poll(() => page.locator('.map-hint').textContent()).toBe(HINT[language].idle);
    }
  });

  test.runIf(!touch)('the tool bar and the map controls leave the open panels usable', async () => {
    const bar = (await box(page, '.manual-toolbar'))!;
    const controls = (await box(page, '.map-view-controls'))!;
    const left = await box(page, '.left-panel');
    const right = await box(page, '.right-panel');
    expect(left !== null && right !== null).toBe(width >= 700);
    if (left) {
      // the memo box and the memo buttons at the bottom of the left panel lie clear of the tool bar
      for (const selector of ['.left-panel .chat-input', '.left-panel .chat-actions button:last-child']) {
        expect(intersects((await box(page, selector))!, bar)).toBe(false);
        expect(await onTop(page, selector)).toBe(true);
      }
      // down to the floating tool bar, which is drawn over the panels
      expect(await panelHidesMap(page, left, 'left', bar.top)).toBe(true);
    }
    if (right) {
      for (const button of await page.locator('.right-panel .map-style-buttons button').all()) {
        expect(
          intersects(
            await button.boundingBox().then((b) => ({
              left: b!.x,
              right: b!.x + b!.width,
              top: b!.y,
              bottom: b!.y + b!.height,
              width: b!.width,
              height: b!.height,
            })),
            controls,
          ),
        ).toBe(false);
      }
      expect(intersects(right, controls)).toBe(false);
      // scrolled to its end, the right panel's last block lies clear of the tool bar
      await page.$eval('.right-panel', (panel) => panel.scrollTo({ top: panel.scrollHeight }));
      const last = await page.$eval('.right-panel', (panel) => {
        const r = panel.lastElementChild!.getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
      });
      expect(intersects(last, bar)).toBe(false);
      expect(await panelHidesMap(page, right, 'right', bar.top)).toBe(true);
      await screenshot(page, `${name}-panels-scrolled`);
      await page.$eval('.right-panel', (panel) => panel.scrollTo({ top: 0 }));
    }
  });

  test.runIf(touch)('the open menu covers the dock with opaque rows and leaves it tappable', async () => {
    await page.locator('.mobile-menu-toggle').tap();
    await page.waitForSelector('.local-header.mobile-menu-open');
    const rows = [
      (await box(page, '.local-header .header-context'))!,
      (await box(page, '.local-header .header-actions'))!,
    ];
    const dock = (await box(page, '.mobile-map-dock'))!;
    expect(rows.some((row) => intersects(row, dock))).toBe(false);
    for (const row of rows) expect(await panelHidesMap(page, row, 'left')).toBe(true);
    await screenshot(page, `${name}-menu`);
    // a dock button opens its drawer and closes the menu
    await page.locator('.mobile-map-dock button').first().tap();
    await page.waitForSelector('.left-panel');
    expect(await page.locator('.local-header.mobile-menu-open').count()).toBe(0);
    // "× " and the label on one line, nothing cut off
    const label = await page.$eval('.mobile-map-dock button', (button) => {
      const range = document.createRange();
      range.selectNodeContents(button);
      const lines = new Set(Array.from(range.getClientRects(), (rect) => Math.round(rect.top)));
      return { text: button.textContent, lines: lines.size, cut: button.scrollWidth > button.clientWidth };
    });
    expect(label).toEqual({
      text: language === 'ja' ? '× コミュニケーション' : '× Communication',
      lines: 1,
      cut: false,
    });
    await page.locator('.mobile-map-dock button').first().tap();
    await page.waitForSelector('.left-panel', { state: 'detached' });
  });

  test.runIf(touch)(
    'the left drawer splits participants and chat 40/60, or 32/68 or side by side when held sideways',
    async () => {
      await page.locator('.mobile-map-dock button').first().tap();
      await page.waitForSelector('.left-panel .chat-section');
      const drawer = (await box(page, '.left-panel'))!;
      expect(await panelHidesMap(page, drawer, 'left')).toBe(true);
      const participants = (await box(page, '.left-panel .participants-panel'))!;
      const chat = (await box(page, '.left-panel .chat-section'))!;
      const input = (await box(page, '.chat-input'))!;
      if (height > 500) {
        expect(participants.height).toBeLessThanOrEqual(drawer.height * 0.4 + 1);
        expect(chat.height).toBeGreaterThanOrEqual(drawer.height * 0.6 - 1);
      } else if (width < 600) {
        expect(participants.height).toBeLessThanOrEqual(drawer.height * 0.32 + 1);
        expect(chat.height).toBeGreaterThanOrEqual(drawer.height * 0.68 - 1);
      } else {
        expect([participants.width, chat.left]).toEqual([160, participants.right]);
        expect(drawer.width).toBeLessThanOrEqual(Math.min(560, width - 56));
      }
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
      await page.waitForSelector('.map-view[data-map-status="loaded"]');
    },
  );

  test('the settings dialog takes its shape', async () => {
    if (touch) {
      await page.locator('.mobile-menu-toggle').tap();
    }
    await page.locator('.header-actions').getByRole('button', { name: DIALOG_TITLE[language], exact: true }).click();
    const dialog = page.getByRole('dialog', { name: DIALOG_TITLE[language] });
    await dialog.waitFor();
    const frame = (await box(page, '.settings-tabs-modal'))!;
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
    await dialog
      .getByRole('button', { name: language === 'ja' ? '閉じる' : 'Close' })
      .first()
      .click();
    await dialog.waitFor({ state: 'detached' });
  });
});

describe('menus and dialogs', () => {
  test.each(['ja', 'en'] as const)('the language menu sits on top on one line (%s)', async (language) => {
    const { context, page } = await openWorkspace({ width: 1440, height: 900, touch: false, language });
    await page.locator('.language-control > button').click();
    await page.waitForSelector('.language-menu');
    expect(await zIndex(page, '.language-menu')).toBe('7000');
    const heights = await page.$$eval('.language-menu button', (buttons) =>
      buttons.map((b) => b.getBoundingClientRect().height),
    );
    // both entries one line high (two lines would be over 45 px), the Japanese name unwrapped
    expect(Math.max(...heights)).toBeLessThan(36);
    await screenshot(page, `layout-language-menu-${language}`);
    await context.close();
  });

  test.each([
    { width: 1440, height: 900, frame: 520 },
    { width: 760, height: 800, frame: 736 },
  ])('the setup dialog is $frame px wide in a $width px window', async ({ width, height, frame }) => {
    const { context, page } = await openApp(app.browser, app.url, {
      viewport: { width, height },
      preferences: null,
      ready: '.setup-modal',
    });
    const dialog = (await box(page, '.setup-modal'))!;
    expect(dialog.width).toBe(frame);
    expect(dialog.height).toBeLessThanOrEqual(height - 48);
    expect(await zIndex(page, '.setup-backdrop')).toBe('6000');
    await screenshot(page, `layout-setup-${width}`);
    await context.close();
  });

  test.each(['ja', 'en'] as const)(
    'a plain pin keeps its card title on one line beside a 22 px icon (%s)',
    async (language) => {
      const { context, page } = await openWorkspace({ width: 1440, height: 900, touch: false, language });
      // bare map: both layer sections off
      for (const heading of await page.locator('.layer-section .accordion-heading').all()) await heading.click();
      const map = (await box(page, '.map-view-leaflet'))!;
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
      await page.mouse.click(marker.x, marker.y);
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
    },
  );

  test('a doubled text size grows compact areas only to their caps', async () => {
    const { context, page } = await openWorkspace({
      width: 1440,
      height: 900,
      touch: false,
      language: 'en',
      preferences: { uiTextSizePercent: 200 },
    });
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
      mapLabel: await page.$eval('.leaflet-marker-icon .marker-label', (el) =>
        parseFloat(getComputedStyle(el).fontSize),
      ),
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

describe('folder fields on the desktop', () => {
  let scratch = '';
  const bridges: ScannerBridge[] = [];
  afterAll(() => {
    for (const bridge of bridges) bridge.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  /** Label, folder and note each on a line of their own, the choices below them, in every folder field of `scope`. */
  async function expectStacked(page: Page, scope: string) {
    const fields = await page.$$eval(`${scope} .folder-field`, (elements) =>
      elements.map((field) =>
        ['.folder-field-label', '.folder-field-value', '.folder-field-note', '.folder-field-actions'].map((part) => {
          const r = field.querySelector(part)!.getBoundingClientRect();
          return { top: r.top, bottom: r.bottom };
        }),
      ),
    );
    expect(fields).toHaveLength(2);
    for (const parts of fields) {
      for (let i = 1; i < parts.length; i += 1) expect(parts[i].top).toBeGreaterThanOrEqual(parts[i - 1].bottom - 0.5);
    }
  }

  test.each([
    { width: 1400, height: 900, language: 'ja' },
    { width: 1400, height: 900, language: 'en' },
    { width: 740, height: 800, language: 'ja' },
    { width: 740, height: 800, language: 'en' },
  ] as const)(
    'setup page 3 and the settings tab at $width px ($language)',
    async ({ width, height, language }) => {
      const copy = copyFor(language);
      scratch ||= mkdtempSync(join(tmpdir(), 'halvane-layout-folders-'));
      const shots = join(scratch, 'Escape from Tarkov', 'Screenshots');
      const logs = join(scratch, 'Battlestate Games', 'Logs');
      mkdirSync(shots, { recursive: true });
      mkdirSync(logs, { recursive: true });
      // a first start with the language and a screenshot folder already chosen
      const { context, page, bridge } = await openDesktopIntegrationStep(app.browser, app.url, {
        viewport: { width, height },
        stored: { language, screenshotFolder: shots },
        folders: { screenshots: [shots], logs: [logs] },
      });
      bridges.push(bridge);
      const wizard = page.locator('.setup-modal');
      expect(await wizard.locator('.folder-field-value').first().textContent()).toBe(
        '…\\Escape from Tarkov\\Screenshots',
      );
      await expectStacked(page, '.setup-modal');
      await screenshot(page, `layout-setup-folders-${width}-${language}`);
      await wizard.getByRole('button', { name: copy.skip }).click();
      await wizard.waitFor({ state: 'detached' });

      await page.getByRole('button', { name: copy.settings, exact: true }).click();
      await page.getByRole('tab', { name: copy.pcEft }).click();
      const fields = page.locator('.settings-tabs-modal .folder-field');
      await fields.nth(1).waitFor();
      await expectStacked(page, '.settings-tabs-modal');
      await screenshot(page, `layout-settings-folders-${width}-${language}`);
      await context.close();
    },
    60_000,
  );
});
