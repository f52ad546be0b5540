// The chat panel in the built app: the LOCAL memo is kept across a reload and deleted as a whole.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchBrowser, screenshot, serveBuild } from './support';

let server: { url: string; close: () => Promise<void> };
let browser: Browser;

const PREFERENCES_KEY = 'halvane.local-preferences.v2';

beforeAll(async () => {
  server = await serveBuild();
  browser = await launchBrowser();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

describe('the LOCAL memo', () => {
  test('survives a reload, sends quick messages by digit key and is deleted as a whole', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    const page = await context.newPage();
    const errors: Error[] = [];
    page.on('pageerror', (error) => errors.push(error));
    await page.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
    await page.addInitScript((key) => {
      if (localStorage.getItem(key) === null) {
        localStorage.setItem(
          key,
          JSON.stringify({
            setupCompleted: true,
            termsAccepted: true,
            termsVersion: '2026-09-06.2',
            language: 'en',
            selectedMapId: 'customs',
            seEnabled: false,
            displayName: 'Memo Writer',
            quickMessages: ['Go', '', 'Hold'],
          }),
        );
      }
    }, PREFERENCES_KEY);
    await page.goto(server.url, { waitUntil: 'domcontentloaded' });
    const panel = page.locator('.chat-section');
    await panel.waitFor();
    expect(await panel.locator('.section-heading').textContent()).toContain('LOCAL MEMO');
    expect(await panel.getByRole('log').textContent()).toBe('No messages yet.');

    const field = panel.getByPlaceholder('Write a memo…');
    await field.fill('  check https://example.com/a<b  ');
    await field.press('Enter');
    expect(await field.inputValue()).toBe('');
    // Typing a digit in the field types it; outside a field it sends that slot.
    await field.type('3');
    expect(await field.inputValue()).toBe('3');
    await field.fill('');
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('3');
    await expect.poll(() => panel.locator('.chat-message').count()).toBe(2);

    await page.reload({ waitUntil: 'domcontentloaded' });
    await panel.waitFor();
    const texts = await panel.locator('.chat-text').allTextContents();
    expect(texts).toEqual(['check https://example.com/a<b', 'Hold']);
    expect(await panel.locator('.chat-author').first().textContent()).toBe('Memo Writer');
    expect(await panel.locator('.chat-text a').getAttribute('href')).toBe('https://example.com/a');
    await screenshot(page, 'chat-local-memo');

    await panel.getByRole('button', { name: 'Delete all memo' }).click();
    expect(await panel.getByRole('log').textContent()).toBe('No messages yet.');
    await page.reload({ waitUntil: 'domcontentloaded' });
    await panel.waitFor();
    expect(await panel.locator('.chat-message').count()).toBe(0);
    expect(errors.map(String)).toEqual([]);
    await context.close();
  });
});
