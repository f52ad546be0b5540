// Accessibility check with axe-core, in both languages, at desktop and phone size: the workspace, every settings
// tab, every Room dialog, every page of the setup wizard, the Windows-app download dialog and the legal documents,
// in the app and as the static pages. No violation of any impact is allowed; the counts per view are printed.
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { copyFor } from '../src/text/copy';
import { openDesktopIntegrationStep, type ScannerBridge } from './scannerBridge';
import { openApp, screenshot, serveAppForFile } from './support';
import { openWorkspace } from './workspacePage';

const axeScript = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

const app = serveAppForFile();

interface Finding {
  readonly id: string;
  readonly impact: string;
  readonly targets: string[];
}

/** Every violation within `scope`, whatever its impact, with the nodes it names. */
async function violations(page: Page, scope: string): Promise<Finding[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: axeScript });
  return page.evaluate(async (context) => {
    type Result = { violations: { id: string; impact: string; nodes: { target: unknown[] }[] }[] };
    const axe = (window as unknown as { axe: { run: (c: unknown, o: unknown) => Promise<Result> } }).axe;
    const result = await axe.run(context, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      targets: v.nodes.slice(0, 5).map((n) => n.target.join(' ')),
    }));
  }, scope);
}

// What each view was checked with, for the report at the end.
const checked = new Map<string, number>();

/** Checks `scope` under the name `view` and expects nothing found. */
async function expectClean(page: Page, view: string, scope: string): Promise<void> {
  // The resting look is checked: a control left under the pointer by the last click would show its hover fill.
  await page.mouse.move(0, 0);
  const found = await violations(page, scope);
  checked.set(view, found.length);
  expect({ view, violations: found }).toEqual({ view, violations: [] });
}

afterAll(() => {
  const lines = [...checked].map(([view, count]) => `${count} violation(s): ${view}`);
  console.log(`axe, ${checked.size} views\n${lines.join('\n')}`);
});

const SIZES = [
  { size: 'desktop', width: 1400, height: 900, touch: false },
  { size: 'phone', width: 390, height: 844, touch: true },
] as const;

const CASES = SIZES.flatMap((size) => (['ja', 'en'] as const).map((language) => ({ ...size, language })));

/** Opens both legal disclosures of the view inside `scope`, so that their scrolling articles are checked too. */
async function openLegalDisclosures(page: Page, scope: string): Promise<void> {
  await page.$$eval(`${scope} .legal-documents details`, (details) =>
    details.forEach((d) => ((d as HTMLDetailsElement).open = true)),
  );
}

describe.each(CASES)('axe at $size size in $language', ({ size, width, height, touch, language }) => {
  const name = `${size}-${language}`;
  const copy = copyFor(language);

  test('the workspace, the settings tabs and the Room dialogs', async () => {
    const { context, page } = await openWorkspace(app.browser, app.url, { width, height, touch, language });
    await expectClean(page, `workspace (${name})`, '.local-app');
    if (touch) {
      await page.locator('.mobile-menu-toggle').tap();
      await page.waitForSelector('.local-header.mobile-menu-open');
      await expectClean(page, `phone menu (${name})`, '.local-app');
    }

    await page.locator('.header-actions').getByRole('button', { name: copy.settings, exact: true }).click();
    const dialog = page.getByRole('dialog', { name: copy.settings });
    await dialog.waitFor();
    const tabs = await page.getByRole('tab').count();
    expect(tabs).toBe(9);
    for (let tab = 0; tab < tabs; tab += 1) {
      await page.getByRole('tab').nth(tab).click();
      await page.waitForSelector(`.settings-tabs [role="tab"]:nth-child(${tab + 1})[aria-selected="true"]`);
      await openLegalDisclosures(page, '.settings-modal');
      const tabName = await page.getByRole('tab').nth(tab).textContent();
      await expectClean(page, `settings tab ${tabName} (${name})`, '.settings-modal');
    }
    await screenshot(page, `axe-settings-legal-${name}`);
    await dialog.getByRole('button', { name: copy.close }).first().click();
    await dialog.waitFor({ state: 'detached' });

    // Each entry of the Room menu opens a Room dialog.
    await page.locator('.room-title').click();
    const entries = await page.locator('.room-menu button').count();
    expect(entries).toBeGreaterThan(0);
    for (let entry = 0; entry < entries; entry += 1) {
      if (entry > 0) await page.locator('.room-title').click();
      await page.waitForSelector('.room-menu');
      if (entry === 0) await expectClean(page, `Room menu (${name})`, '.local-header');
      const label = await page.locator('.room-menu button').nth(entry).textContent();
      await page.locator('.room-menu button').nth(entry).click();
      await page.waitForSelector('.room-modal');
      await expectClean(page, `Room dialog ${label} (${name})`, '.modal-backdrop');
      await screenshot(page, `axe-room-dialog-${entry}-${name}`);
      await page.locator('.room-modal .close-button').click();
      await page.waitForSelector('.room-modal', { state: 'detached' });
    }
    await context.close();
  }, 180_000);

  test('every page of the setup wizard and the Windows-app download dialog', async () => {
    const { context, page } = await openApp(app.browser, app.url, {
      viewport: { width, height },
      touch,
      mobile: touch,
      preferences: null,
      ready: '.setup-modal',
    });
    const wizard = page.locator('.setup-modal');
    await wizard.getByRole('button', { name: language === 'ja' ? '日本語' : 'English' }).click();
    await expect
      .poll(() => wizard.locator('h2').innerText())
      .toBe(language === 'ja' ? 'Halvane はじめの設定' : 'Halvane setup');
    await openLegalDisclosures(page, '.setup-modal');
    await expectClean(page, `setup step 1, terms (${name})`, '.setup-backdrop');
    await wizard.getByRole('checkbox').check();
    await wizard.getByRole('button', { name: copy.next }).click();
    await wizard.locator('.setup-browser-ready').waitFor();
    await expectClean(page, `setup step 2, Windows app (${name})`, '.setup-backdrop');

    await wizard.locator('.setup-windows-app-button').click();
    const download = page.locator('.windows-download-backdrop [role="dialog"]');
    await download.waitFor();
    await expectClean(page, `Windows-app download dialog (${name})`, '.windows-download-backdrop');
    await screenshot(page, `axe-download-dialog-${name}`);
    await page.keyboard.press('Escape');
    await download.waitFor({ state: 'detached' });

    await wizard.getByRole('button', { name: copy.next }).click();
    await wizard.locator('.setup-profile').waitFor();
    await expectClean(page, `setup step 3, profile (${name})`, '.setup-backdrop');
    await context.close();
  }, 120_000);

  test('the static legal pages', async () => {
    const context = await app.browser.newContext({ viewport: { width, height }, hasTouch: touch, isMobile: touch });
    const page = await context.newPage();
    for (const document of ['terms', 'privacy']) {
      await page.goto(new URL(`legal/${document}.${language}.html`, app.url).href, { waitUntil: 'load' });
      await expectClean(page, `static ${document} page (${name})`, 'html');
    }
    await context.close();
  });
});

// The desktop window's own pages: the integration step of the setup and the integration tab, behind the scanner.
describe.each(['ja', 'en'] as const)('axe in the desktop window in %s', (language) => {
  const bridges: ScannerBridge[] = [];
  let scratch = '';
  afterAll(() => {
    for (const bridge of bridges) bridge.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  test('the setup integration page and the integration tab', async () => {
    const copy = copyFor(language);
    scratch = mkdtempSync(join(tmpdir(), 'halvane-axe-desktop-'));
    const shots = join(scratch, 'Screenshots');
    mkdirSync(shots);
    const { context, page, bridge } = await openDesktopIntegrationStep(app.browser, app.url, {
      viewport: { width: 1400, height: 900 },
      stored: { language, screenshotFolder: shots, logsFolder: scratch },
      folders: { screenshots: [shots], logs: [scratch] },
    });
    bridges.push(bridge);
    const wizard = page.locator('.setup-modal');
    await expectClean(page, `desktop setup step 3, integration (${language})`, '.setup-backdrop');
    await wizard.getByRole('button', { name: copy.skip }).click();
    await wizard.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: copy.settings, exact: true }).click();
    await page.getByRole('tab', { name: copy.pcEft }).click();
    await page.locator('.settings-tabs-modal .folder-field').nth(1).waitFor();
    await expectClean(page, `desktop settings tab ${copy.pcEft} (${language})`, '.settings-tabs-modal');
    await context.close();
  }, 60_000);
});
