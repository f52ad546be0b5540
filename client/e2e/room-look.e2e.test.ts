// The look of a Room on a phone and on the desktop: the brand line names the connection, the
// drawer and the Room dialogs pass axe-core, and "Copied" stays while its button has the focus.
import { createRequire } from 'node:module';
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { screenshot, serveRoomAppForFile } from './support';
import { openWorkspace } from './workspacePage';

const axeScript = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

const served = serveRoomAppForFile('room-look-e2e');

async function severeViolations(page: Page, scope: string): Promise<{ id: string; targets: string[] }[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: axeScript });
  return page.evaluate(async (context) => {
    const axe = (
      window as unknown as {
        axe: {
          run: (
            c: unknown,
            o: unknown,
          ) => Promise<{ violations: { id: string; impact: string; nodes: { target: unknown[] }[] }[] }>;
        };
      }
    ).axe;
    const result = await axe.run(context, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => ({ id: v.id, targets: v.nodes.slice(0, 5).map((n) => n.target.join(' ')) }));
  }, scope);
}

async function createRoom(page: Page): Promise<void> {
  await page.locator('.room-title').click();
  await page.getByRole('menuitem', { name: 'Create room' }).click();
  const dialog = page.getByRole('dialog', { name: 'Create room' });
  await dialog.waitFor();
  expect(await severeViolations(page, '.modal-backdrop')).toEqual([]);
  await dialog.getByRole('button', { name: 'Create room' }).click();
  await page.waitForSelector('.room-status:text("Connected")');
}

describe('a Room', () => {
  test('on a phone the brand line shows the connection instead of the product name', async () => {
    const { context, page } = await openWorkspace(served.browser, served.url, {
      width: 390,
      height: 844,
      touch: true,
      language: 'en',
    });
    await createRoom(page);
    expect(await page.locator('.brand-line h1').isVisible()).toBe(false);
    expect(await page.locator('.brand-line .room-status').isVisible()).toBe(true);
    await page.locator('.mobile-map-dock button').first().tap();
    await page.waitForSelector('.left-panel .participant-row');
    // a member row is selectable in a Room; its state must be one a list item may carry
    expect(await severeViolations(page, '.local-app')).toEqual([]);
    await screenshot(page, 'room-look-phone');
    await context.close();
  }, 60_000);

  test('the Room settings dialog passes axe and keeps "Copied" while focused', async () => {
    const { context, page } = await openWorkspace(served.browser, served.url, {
      width: 1440,
      height: 900,
      touch: false,
      language: 'en',
    });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(served.url).origin });
    await createRoom(page);
    await page.locator('.participants-heading').getByRole('button', { name: 'Settings' }).click();
    const dialog = page.getByRole('dialog').filter({ has: page.locator('.room-invite') });
    await dialog.waitFor();
    expect(await severeViolations(page, '.modal-backdrop')).toEqual([]);
    const copy = dialog.getByRole('button', { name: 'Copy code' });
    await copy.click();
    const copied = dialog.getByRole('button', { name: 'Copied' });
    await copied.waitFor();
    expect(
      await copied.evaluate((button) => [document.activeElement === button, button.getAttribute('aria-disabled')]),
    ).toEqual([true, 'true']);
    await screenshot(page, 'room-look-settings');
    // leaving the button gives the label back
    await page.mouse.move(5, 5);
    await dialog.getByRole('button', { name: 'Copy code' }).waitFor();
    await context.close();
  }, 60_000);
});
