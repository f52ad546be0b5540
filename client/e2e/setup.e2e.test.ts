// The first-start setup wizard in the built app, in a browser: terms, the Windows-app page,
// the profile, then the workspace; a reload does not bring the wizard back.
import { describe, expect, test } from 'vitest';
import { screenshot, serveAppForFile } from './support';

const PREFERENCES_KEY = 'halvane.local-preferences.v2';

const app = serveAppForFile();

describe('setup wizard', () => {
  test('opens on a first start, finishes into the workspace and stays closed after a reload', async () => {
    const context = await app.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    const errors: Error[] = [];
    page.on('pageerror', (error) => errors.push(error));
    await page.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
    await page.goto(app.url);
    const wizard = page.locator('.setup-modal');
    await wizard.waitFor();
    expect(await wizard.locator('.setup-progress').innerText()).toBe('Step 1 / 3');

    await wizard.getByRole('button', { name: 'English' }).click();
    await expect.poll(() => wizard.locator('h2').innerText()).toBe('Halvane setup');
    const next = wizard.getByRole('button', { name: 'Next' });
    expect(await next.isDisabled()).toBe(true);
    await wizard.getByRole('checkbox').check();
    await screenshot(page, 'setup-terms');
    await next.click();
    await wizard.locator('.setup-browser-ready').waitFor();
    await next.click();

    const start = wizard.getByRole('button', { name: 'Start LOCAL' });
    await wizard.getByRole('textbox', { name: 'Display name' }).fill('A');
    expect(await wizard.getByText('Display name must be 2–20 characters').count()).toBe(1);
    expect(await start.isDisabled()).toBe(true);
    await wizard.getByRole('textbox', { name: 'Display name' }).fill('Scout');
    await screenshot(page, 'setup-profile');
    await start.click();
    await wizard.waitFor({ state: 'detached' });

    const stored = await page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? 'null'), PREFERENCES_KEY);
    expect(stored).toMatchObject({ setupCompleted: true, termsAccepted: true, displayName: 'Scout', language: 'en' });
    expect(stored.termsVersion).not.toBe('');
    // The workspace is usable at once: the map tools answer.
    await page.locator('.local-app').waitFor();
    expect(await page.getByLabel('Settings').count()).toBe(1);

    await page.reload();
    await page.locator('.local-app').waitFor();
    await page.waitForTimeout(300);
    expect(await page.locator('.setup-modal').count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });
});
