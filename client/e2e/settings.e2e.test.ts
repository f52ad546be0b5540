// The settings dialog in the built app: the language switch, a label setting kept across a
// reload, and the data tab's data-index status.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { preferencesStorageKey as preferencesKey } from '../src/preferences/preferences';
import { openApp, screenshot, serveAppForFile } from './support';

const app = serveAppForFile();

// Seeded once, so a reload reads what the app stored; no map chosen yet.
const openPage = () => openApp(app.browser, app.url, { preferences: { language: 'ja', selectedMapId: undefined } });

const stored = (page: Page) =>
  page.evaluate((key) => JSON.parse(window.localStorage.getItem(key) ?? 'null'), preferencesKey);

describe('settings dialog', () => {
  test('switching the language to English in the profile tab changes the interface on Save', async () => {
    const { page, errors } = await openPage();
    await page.getByRole('button', { name: '設定', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: '設定' });
    await dialog.getByRole('tab', { name: 'プロフィール' }).waitFor();
    await dialog.getByLabel('表示言語').selectOption('en');
    // The working copy's language shows in the tab labels it owns before Save.
    await dialog.getByRole('tab', { name: 'Terms / Privacy' }).waitFor();
    await dialog.getByRole('button', { name: '保存' }).click();
    await page.getByRole('button', { name: 'Settings', exact: true }).waitFor();
    expect((await stored(page)).language).toBe('en');
    await screenshot(page, 'settings-language-en');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test('the header language menu stores the language at once', async () => {
    const { page } = await openPage();
    await page.getByRole('button', { name: '表示言語' }).click();
    await page.getByRole('menuitemradio', { name: /English/ }).click();
    await page.getByRole('button', { name: 'Settings', exact: true }).waitFor();
    expect((await stored(page)).language).toBe('en');
    await page.context().close();
  });

  test('a label setting is clamped by the store and kept across a reload', async () => {
    const { page, errors } = await openPage();
    await page.getByRole('button', { name: '設定', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: '設定' });
    await dialog.getByRole('tab', { name: '表示設定' }).click();
    await dialog.getByLabel('Pin 文字サイズ', { exact: true }).fill('30');
    await dialog.getByLabel('脱出口 最大文字数', { exact: true }).fill('12');
    await dialog.getByRole('button', { name: '保存' }).click();
    await expect.poll(async () => (await stored(page)).pinLabelFont).toBe(24);
    await page.reload();
    await page.locator('.local-app').waitFor();
    expect(await stored(page)).toMatchObject({ pinLabelFont: 24, extractLabelMaxLength: 12 });
    await page.getByRole('button', { name: '設定', exact: true }).click();
    await page.getByRole('dialog', { name: '設定' }).getByRole('tab', { name: '表示設定' }).click();
    expect(await page.getByLabel('Pin 文字サイズ', { exact: true }).inputValue()).toBe('24');
    expect(await page.getByLabel('脱出口 最大文字数', { exact: true }).inputValue()).toBe('12');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  test('the data tab shows the data-index status and revisions', async () => {
    const { page } = await openPage();
    await page.getByRole('button', { name: '設定', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: '設定' });
    await dialog.getByRole('tab', { name: 'データ' }).click();
    const statusText = await page.locator('.local-app').getAttribute('data-data-index-status-text');
    expect(statusText).toBeTruthy();
    await expect.poll(() => dialog.locator('.data-index-status').textContent()).toBe(statusText);
    await dialog.getByText(/^Map Revision: \S+/).waitFor();
    await dialog.getByText(/^Task Revision: \S+/).waitFor();
    await screenshot(page, 'settings-data-tab');
    // Closing drops the working copy; the dialog is gone.
    await dialog.getByRole('button', { name: '閉じる' }).click();
    expect(await page.getByRole('dialog', { name: '設定' }).count()).toBe(0);
    await page.context().close();
  });
});
