// Accessibility check with axe-core of the workspace, the settings dialog, the setup wizard and
// the Room dialogs, in both languages: no violation of impact serious or critical.
import { createRequire } from 'node:module';
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { screenshot, serveAppForFile } from './support';
import { openWorkspace, type Language } from './workspacePage';

const axeScript = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

const app = serveAppForFile();

interface Finding {
  readonly id: string;
  readonly impact: string;
  readonly targets: string[];
}

/** The violations of impact serious or critical within `scope`, with the nodes they name. */
async function severeViolations(page: Page, scope: string): Promise<Finding[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: axeScript });
  const found = await page.evaluate(async (context) => {
    const axe = (window as unknown as { axe: { run: (c: unknown, o: unknown) => Promise<{ violations: { id: string; impact: string; nodes: { target: unknown[] }[] }[] }> } }).axe;
    const result = await axe.run(context, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, targets: v.nodes.slice(0, 5).map((n) => n.target.join(' ')) }));
  }, scope);
  return found.filter((v) => v.impact === 'serious' || v.impact === 'critical');
}

const TEXT = {
  settings: { ja: '設定', en: 'Settings' },
  close: { ja: '閉じる', en: 'Close' },
} as const;

describe.each(['ja', 'en'] as const)('axe in %s', (language: Language) => {
  test('the workspace, the settings tabs and the Room dialogs', async () => {
    const { context, page } = await openWorkspace(app.browser, app.url, { width: 1440, height: 900, touch: false, language });
    expect(await severeViolations(page, '.local-app')).toEqual([]);

    await page.locator('.header-actions').getByRole('button', { name: TEXT.settings[language], exact: true }).click();
    const dialog = page.getByRole('dialog', { name: TEXT.settings[language] });
    await dialog.waitFor();
    const tabs = await page.getByRole('tab').count();
    expect(tabs).toBe(9);
    for (let tab = 0; tab < tabs; tab += 1) {
      await page.getByRole('tab').nth(tab).click();
      await page.waitForSelector(`.settings-tabs [role="tab"]:nth-child(${tab + 1})[aria-selected="true"]`);
      const tabName = await page.getByRole('tab').nth(tab).textContent();
      expect({ tab: tabName, violations: await severeViolations(page, '.settings-modal') }).toEqual({ tab: tabName, violations: [] });
    }
    await dialog.getByRole('button', { name: TEXT.close[language] }).first().click();
    await dialog.waitFor({ state: 'detached' });

    // Each entry of the Room menu opens a Room dialog.
    await page.locator('.room-title').click();
    const entries = await page.locator('.room-menu button').count();
    expect(entries).toBeGreaterThan(0);
    for (let entry = 0; entry < entries; entry += 1) {
      if (entry > 0) await page.locator('.room-title').click();
      expect(await severeViolations(page, '.local-header')).toEqual([]);
      await page.locator('.room-menu button').nth(entry).click();
      await page.waitForSelector('.room-modal');
      expect(await severeViolations(page, '.modal-backdrop')).toEqual([]);
      await screenshot(page, `axe-room-dialog-${entry}-${language}`);
      await page.locator('.room-modal .close-button').click();
      await page.waitForSelector('.room-modal', { state: 'detached' });
    }
    await context.close();
  }, 120_000);

  test('the setup wizard', async () => {
    const context = await app.browser.newContext({ viewport: { width: 1440, height: 900 }, locale: language === 'ja' ? 'ja-JP' : 'en-US' });
    const page = await context.newPage();
    await page.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
    await page.goto(app.url, { waitUntil: 'domcontentloaded' });
    await page.waitForSelector('.setup-modal');
    expect(await severeViolations(page, '.setup-backdrop')).toEqual([]);
    await context.close();
  }, 60_000);
});
