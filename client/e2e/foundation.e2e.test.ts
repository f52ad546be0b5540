// The built app in Debian's chromium: platform detection, the stored preferences across a
// reload, and the workspace shell in both languages.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import contract from '../src/platform/desktopContract.json';
import { preferencesStorageKey } from '../src/preferences/preferences';
import { openApp, screenshot, serveAppForFile } from './support';

const app = serveAppForFile();

/** A first start: nothing stored, so the app shows its defaults. */
async function openPage(before?: (page: Page) => Promise<unknown>): Promise<Page> {
  const { page, errors } = await openApp(app.browser, app.url, { preferences: null, before });
  expect(errors).toEqual([]);
  return page;
}

const platformOf = (page: Page) => page.locator('.local-app').getAttribute('data-platform');
const storedPreferences = (page: Page) =>
  page.evaluate((key) => JSON.parse(window.localStorage.getItem(key) ?? 'null'), preferencesStorageKey);

describe('start-up in a browser', () => {
  test('is the browser platform and keeps one client id across a reload', async () => {
    const page = await openPage();
    expect(await platformOf(page)).toBe('browser');
    const first = await storedPreferences(page);
    expect(first).toMatchObject({ modePreferenceVersion: 1, language: 'ja' });
    expect(first.clientId).toMatch(/^client-[0-9a-f-]{36}$/);
    await page.reload();
    await page.locator('.local-app').waitFor();
    expect((await storedPreferences(page)).clientId).toBe(first.clientId);
    await page.context().close();
  });

  test('serves the entry page, install manifest and icons under their fixed names', async () => {
    const page = await openPage();
    const manifest = await page.evaluate(async () => (await fetch('/manifest.webmanifest')).text());
    expect(Object.keys(JSON.parse(manifest))).toEqual([
      'id',
      'name',
      'short_name',
      'description',
      'lang',
      'start_url',
      'scope',
      'display',
      'background_color',
      'theme_color',
      'icons',
    ]);
    const icons = await page.evaluate(async () =>
      Promise.all(
        ['/icons/app-192.png', '/icons/app-512.png'].map(async (src) => {
          const image = new Image();
          image.src = src;
          await image.decode();
          return [image.naturalWidth, image.naturalHeight];
        }),
      ),
    );
    expect(icons).toEqual([
      [192, 192],
      [512, 512],
    ]);
    expect(await page.locator('html').getAttribute('lang')).toBe('en');
    expect(await page.locator('meta[name="theme-color"]').getAttribute('content')).toBe('#14211e');
    await page.context().close();
  });
});

describe('start-up inside the desktop shell', () => {
  test('reports desktop when the bridge global is injected before load', async () => {
    const page = await openPage((target) =>
      target.addInitScript((name) => {
        (window as unknown as Record<string, unknown>)[name] = { invoke: () => Promise.resolve(null) };
      }, contract.bridgeGlobal),
    );
    expect(await platformOf(page)).toBe('desktop');
    expect(await page.locator('.windows-app-button').count()).toBe(0);
    await page.context().close();
  });
});

describe('workspace shell', () => {
  test('shows Japanese by default and English after the stored language changes', async () => {
    const page = await openPage();
    await expect.poll(() => page.locator('.map-hint').innerText()).toBe('左クリックで選択 / 右ドラッグでマップ移動');
    // The setup dialog's code loads after the workspace: shoot once it is up, so the picture does not depend on timing.
    await page.locator('.setup-modal').waitFor();
    await screenshot(page, 'foundation-shell-ja');
    await page.evaluate((key) => {
      const stored = JSON.parse(window.localStorage.getItem(key) ?? '{}');
      window.localStorage.setItem(key, JSON.stringify({ ...stored, language: 'en' }));
    }, preferencesStorageKey);
    await page.reload();
    await expect.poll(() => page.locator('.map-hint').innerText()).toBe('Left click to select / right-drag to move');
    expect(await page.getByLabel('Settings').count()).toBe(1);
    await page.locator('.setup-modal').waitFor();
    await screenshot(page, 'foundation-shell-en');
    await page.context().close();
  });
});
