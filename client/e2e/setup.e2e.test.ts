// The first-start setup wizard in the built app, in a browser: terms, the Windows-app page,
// the profile, then the workspace; a reload does not bring the wizard back.
import { describe, expect, test } from 'vitest';
import { preferencesStorageKey } from '../src/preferences/preferences';
import { openApp, screenshot, serveAppForFile } from './support';

const app = serveAppForFile();

describe('setup wizard', () => {
  test('opens on a first start, finishes into the workspace and stays closed after a reload', async () => {
    // Nothing stored: a first start.
    const { context, page, errors } = await openApp(app.browser, app.url, { preferences: null, ready: '.setup-modal' });
    const wizard = page.locator('.setup-modal');
    expect(await wizard.locator('.setup-progress').innerText()).toBe('Step 1 / 3');

    await wizard.getByRole('button', { name: 'English' }).click();
    await expect.poll(() => wizard.locator('h2').innerText()).toBe('Halvane setup');
    const next = wizard.getByRole('button', { name: 'Next' });
    expect(await next.isDisabled()).toBe(true);
    await wizard.getByRole('checkbox').check();
    await screenshot(page, 'setup-terms');
    await next.click();
    await wizard.locator('.setup-browser-ready').waitFor();
    // The progress line counts steps, not pages: the Windows-app page is the second step here.
    expect(await wizard.locator('.setup-progress').innerText()).toBe('Step 2 / 3');
    await next.click();
    await wizard.getByRole('textbox', { name: 'Display name' }).waitFor();
    expect(await wizard.locator('.setup-progress').innerText()).toBe('Step 3 / 3');

    const start = wizard.getByRole('button', { name: 'Start LOCAL' });
    await wizard.getByRole('textbox', { name: 'Display name' }).fill('A');
    expect(await wizard.getByText('Display name must be 2–20 characters').count()).toBe(1);
    expect(await start.isDisabled()).toBe(true);
    await wizard.getByRole('textbox', { name: 'Display name' }).fill('Scout');
    await screenshot(page, 'setup-profile');
    await start.click();
    await wizard.waitFor({ state: 'detached' });

    const stored = await page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? 'null'), preferencesStorageKey);
    expect(stored).toMatchObject({ setupCompleted: true, termsAccepted: true, displayName: 'Scout', language: 'en' });
    expect(stored.termsVersion).not.toBe('');
    // The workspace is usable at once: the map tools answer.
    await page.locator('.local-app').waitFor();
    expect(await page.getByLabel('Settings').count()).toBe(1);

    await page.reload();
    // The root says whether the wizard is open from its first render on.
    await page.locator('.local-app[data-setup="closed"]').waitFor();
    expect(await page.locator('.setup-modal').count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });
});
