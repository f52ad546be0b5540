// The chat panel in the built app: the LOCAL memo is kept across a reload and deleted as a whole,
// and two browsers in one Room exchange messages.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { openRoomMember } from './roomMember';
import { openApp, screenshot, serveAppForFile, serveRoomAppForFile } from './support';

const served = serveAppForFile();

describe('the LOCAL memo', () => {
  test('survives a reload, sends quick messages by digit key and is deleted as a whole', async () => {
    const { context, page, errors } = await openApp(served.browser, served.url, {
      viewport: { width: 1280, height: 820 },
      preferences: { displayName: 'Memo Writer', quickMessages: ['Go', '', 'Hold'] },
      ready: '.chat-section',
    });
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

describe('the Room chat', () => {
  const room = serveRoomAppForFile('chat-room-e2e');

  /** A creates a Room and B joins it by its code; both end up connected. A's page errors are collected. */
  async function roomOfTwo(): Promise<{ a: Page; b: Page; aErrors: Error[] }> {
    const alpha = await openRoomMember(room, 'Alpha');
    const a = alpha.page;
    const b = (await openRoomMember(room, 'Bravo')).page;
    await a.locator('.room-title').click();
    await a.getByRole('menuitem', { name: 'Create room' }).click();
    const created = a.waitForResponse(
      (response) => response.url().endsWith('/rooms') && response.request().method() === 'POST',
    );
    await a.getByRole('dialog', { name: 'Create room' }).getByRole('button', { name: 'Create room' }).click();
    const { inviteCode } = (await (await created).json()) as { inviteCode: string };
    await expect.poll(() => a.locator('.room-status').textContent()).toBe('Connected');

    await b.locator('.room-title').click();
    await b.getByRole('menuitem', { name: 'Join room' }).click();
    await b.getByRole('dialog', { name: 'Join room' }).getByLabel('Room code').fill(inviteCode);
    await b.getByRole('dialog', { name: 'Join room' }).getByRole('button', { name: 'Join room' }).click();
    await expect.poll(() => b.getByRole('dialog', { name: 'Join room' }).textContent()).toContain('Customs');
    await b.getByRole('dialog', { name: 'Join room' }).getByRole('button', { name: 'Join room' }).click();
    await expect.poll(() => b.locator('.room-status').textContent()).toBe('Connected');
    await expect.poll(() => a.locator('.participant-row').count()).toBe(2);
    return { a, b, aErrors: alpha.errors };
  }

  const userLines = (page: Page) => page.locator('.chat-section .chat-message:not(.is-system) .chat-text');

  test('two members exchange a message', async () => {
    const { a, b } = await roomOfTwo();
    const chatA = a.locator('.chat-section');
    expect(await chatA.locator('.section-heading').textContent()).toContain('ROOM CHAT');
    await chatA.getByPlaceholder('Message').fill('meet at the dorms');
    await chatA.getByRole('button', { name: 'Send' }).click();
    const chatB = b.locator('.chat-section');
    await expect.poll(() => userLines(b).allTextContents()).toEqual(['meet at the dorms']);
    expect(await chatB.locator('.chat-message:not(.is-system) .chat-author').textContent()).toBe('Alpha');
    await screenshot(b, 'chat-room-b');
    await a.context().close();
    await b.context().close();
  });

  test('muting a member hides their lines on this device only; a report answers in the feedback line', async () => {
    const { a, b, aErrors: errors } = await roomOfTwo();
    const say = async (page: Page, text: string) => {
      await page.locator('.chat-section').getByPlaceholder('Message').fill(text);
      await page.locator('.chat-section').getByRole('button', { name: 'Send' }).click();
    };
    await say(b, 'bravo one');
    await say(a, 'alpha one');
    await expect.poll(() => userLines(a).allTextContents()).toEqual(['bravo one', 'alpha one']);

    const menuOf = async (name: string) => {
      await a
        .locator('.participants-panel')
        .getByRole('button', { name: `Participant menu: ${name}` })
        .click();
      return a.getByRole('menu', { name: `Participant menu: ${name}` });
    };
    await (await menuOf('Bravo')).getByRole('menuitem', { name: 'Mute' }).click();
    await expect.poll(() => userLines(a).allTextContents()).toEqual(['alpha one']);
    // Join notices carry no member id and stay.
    expect(await a.locator('.chat-section .chat-message.is-system').count()).toBeGreaterThan(0);
    await say(b, 'bravo two');
    await expect.poll(() => userLines(b).allTextContents()).toEqual(['bravo one', 'alpha one', 'bravo two']);
    expect(await userLines(a).allTextContents()).toEqual(['alpha one']);
    await screenshot(a, 'chat-room-a-muted');

    await (await menuOf('Bravo')).getByRole('menuitem', { name: 'Unmute' }).click();
    await expect.poll(() => userLines(a).allTextContents()).toEqual(['bravo one', 'alpha one', 'bravo two']);

    await (await menuOf('Bravo')).getByRole('menuitem', { name: 'Report' }).click();
    await expect
      .poll(() => a.locator('.chat-section .chat-feedback').textContent())
      .toBe('Report submitted (shown only on this device)');
    expect(await b.locator('.chat-section .chat-feedback').count()).toBe(0);
    expect(errors.map(String)).toEqual([]);
    await a.context().close();
    await b.context().close();
  });

  test('a Ctrl-clicked pin goes into the chat, and a click on the reference selects the pin and moves the view to it', async () => {
    const { a, b } = await roomOfTwo();
    // Without the spawn and extract markers the click lands on the map itself.
    for (const section of ['Spawn', 'Extract'])
      await a.getByRole('button', { name: section, exact: true, expanded: true }).click();
    const box = (await a.locator('.map-view-leaflet').boundingBox())!;
    await a.getByRole('button', { name: 'Pin', exact: true }).click();
    await a.mouse.click(box.x + box.width / 2 + 60, box.y + box.height / 2 + 45);
    const pinOf = (page: Page) => page.locator('.leaflet-marker-icon.marker-pin');
    await expect.poll(() => pinOf(b).count()).toBe(1);
    // Escape drops A's selection so the Ctrl-click is the only thing acting on the pin.
    await a.keyboard.press('Escape');
    await pinOf(a).click({ modifiers: ['Control'] });
    const pending = a.locator('.chat-section .chat-pending-reference');
    await expect.poll(() => pending.textContent()).toContain('↗ Alpha · pin');
    await expect
      .poll(() => a.evaluate(() => document.activeElement?.classList.contains('chat-input') ?? false))
      .toBe(true);
    await a.locator('.chat-section').getByRole('button', { name: 'Send' }).click();
    const reference = b.locator('.chat-section .chat-reference');
    await expect.poll(() => reference.textContent()).toBe('↗ Alpha · pin');

    const offsetFromCentre = async (page: Page) => {
      const map = (await page.locator('.map-view-leaflet').boundingBox())!;
      const marker = (await pinOf(page).boundingBox())!;
      return Math.hypot(
        marker.x + marker.width / 2 - (map.x + map.width / 2),
        marker.y + marker.height / 2 - (map.y + map.height / 2),
      );
    };
    // Zooming in on B moves the pin well away from the centre of B's view.
    const before = await offsetFromCentre(b);
    await b.getByRole('button', { name: 'Zoom in' }).click();
    await expect.poll(() => offsetFromCentre(b)).toBeGreaterThan(before * 1.5);
    await reference.click();
    await expect.poll(() => offsetFromCentre(b)).toBeLessThan(24);
    await expect.poll(() => b.locator('.selection-owner').textContent()).toBe('Alpha');
    expect(await b.locator('.chat-section .chat-feedback').count()).toBe(0);
    await screenshot(b, 'chat-room-b-reference-centred');
    await a.context().close();
    await b.context().close();
  });

  test('the own colour of the Room profile colours the tool bar and the marker settings', async () => {
    const { a, b } = await roomOfTwo();
    await a.locator('.participants-panel').getByRole('button', { name: 'Participant menu: Alpha' }).click();
    await a.getByRole('menuitem', { name: 'Edit Room profile' }).click();
    const profile = a.getByRole('dialog', { name: 'Profile' });
    await profile.locator('input[type="color"]').fill('#ff8800');
    await profile.getByRole('button', { name: 'Save' }).click();
    const orange = 'rgb(255, 136, 0)';
    const ownDot = a.locator('.participant-row', { hasText: 'Alpha' }).locator('.participant-dot');
    await expect.poll(() => ownDot.evaluate((dot) => getComputedStyle(dot).backgroundColor)).toBe(orange);
    expect(
      await a.getByRole('button', { name: 'Clear my markers' }).evaluate((button) => getComputedStyle(button).color),
    ).toBe(orange);

    await a.locator('.header-actions').getByRole('button', { name: 'Settings' }).click();
    await a.getByRole('tab', { name: 'Display settings' }).click();
    const swatch = a.locator('[data-marker-kind="pin"] .marker-swatch');
    expect(await swatch.evaluate((element) => getComputedStyle(element).backgroundColor)).toBe(orange);
    await screenshot(a, 'chat-room-a-own-colour');
    await a.context().close();
    await b.context().close();
  });
});
