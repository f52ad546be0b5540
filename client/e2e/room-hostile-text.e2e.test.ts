// Text another member controls, as a second member's page shows it: a Room leader whose name,
// Room name, pin memo and chat carry direction overrides and invisible characters. The victim
// sees them without those characters everywhere; what the leader stored and sent is unchanged.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { openRoomMember } from './roomMember';
import { screenshot, serveRoomAppForFile, type OpenedApp } from './support';

const HOSTILE_NAME = '\u202EMallory\u200B';
const HOSTILE_ROOM = '\u202Eevil\u2066 raid\u2069';
const HOSTILE_MEMO = '\u202Eevil memo\u200F';
const HIDDEN = /[\u061C\u200B\u200E\u200F\u202A-\u202E\u2060-\u2064\u2066-\u2069\uFEFF]/;

const served = serveRoomAppForFile('room-hostile-text-e2e');

describe('hostile text from another member', () => {
  let mallory: OpenedApp;
  let victim: OpenedApp;

  beforeAll(async () => {
    const viewport = { width: 1400, height: 880 };
    mallory = await openRoomMember(served, HOSTILE_NAME, { viewport });
    victim = await openRoomMember(served, 'Victor', { viewport });
  });

  afterAll(async () => {
    expect(mallory.errors.map(String)).toEqual([]);
    expect(victim.errors.map(String)).toEqual([]);
    await mallory.context.close();
    await victim.context.close();
  });

  // Two browsers and a live Room: sized for a loaded two-core machine.
  test('the Room name, names, pin memo and chat show without direction or invisible characters', async () => {
    const m = mallory.page;
    const v = victim.page;

    // Mallory makes a public Room with a hostile name.
    await m.locator('.room-title').click();
    await m.getByRole('menuitem', { name: 'Create room' }).click();
    const create = m.getByRole('dialog', { name: 'Create room' });
    await create.getByRole('radio', { name: 'Public' }).check();
    await create.getByLabel('Room name').fill(HOSTILE_ROOM);
    await create.getByRole('button', { name: 'Create room' }).click();
    await expect.poll(() => m.locator('.room-status').textContent()).toBe('Connected');

    // The directory entry.
    await v.locator('.room-title').click();
    await v.getByRole('menuitem', { name: 'Find public room' }).click();
    const find = v.getByRole('dialog', { name: 'Find public room' });
    const row = find.getByRole('row').filter({ hasText: 'raid' });
    await expect.poll(() => row.count()).toBe(1);
    expect(await row.locator('td').nth(0).textContent()).toBe('evil raid');
    expect(await row.locator('td').nth(2).textContent()).toBe('Mallory');
    await screenshot(v, 'room-hostile-text-directory');

    // The join preview, the header and the participants.
    await row.getByRole('button', { name: 'Join', exact: true }).click();
    const preview = v.getByRole('dialog', { name: 'Join room' });
    await expect.poll(() => preview.locator('.join-preview-title strong').textContent()).toBe('evil raid');
    await preview.getByRole('button', { name: 'Join room' }).click();
    await expect.poll(() => v.locator('.room-status').textContent()).toBe('Connected');
    await expect.poll(() => v.locator('.room-title').textContent()).toBe('evil raid');
    await expect.poll(() => v.locator('.participant-name').allTextContents()).toEqual(['Mallory', 'Victor']);
    expect(await v.getByRole('button', { name: 'Participant menu: Mallory', exact: true }).count()).toBe(1);

    // Mallory's pin with a hostile memo: Mallory keeps the memo as written, Victor reads it plain.
    for (const section of ['Spawn', 'Extract'])
      await m.getByRole('button', { name: section, exact: true, expanded: true }).click();
    const box = (await m.locator('.map-view-leaflet').boundingBox())!;
    await m.getByRole('button', { name: 'Pin', exact: true }).click();
    await m.mouse.click(box.x + box.width / 2 + 60, box.y + box.height / 2 + 45);
    const pinOf = (page: Page) => page.locator('.leaflet-marker-icon.marker-pin');
    await expect.poll(() => pinOf(v).count()).toBe(1);
    const ownMemo = m.locator('.selection-card').getByLabel('Memo');
    await ownMemo.fill(HOSTILE_MEMO);
    // The field holds what was typed at once, before the Room's state brings the memo back.
    expect(await ownMemo.inputValue()).toBe(HOSTILE_MEMO);
    await pinOf(v).click();
    const memo = v.locator('.selection-card').getByLabel('Memo');
    await expect.poll(() => memo.inputValue()).toBe('evil memo');
    expect(await memo.getAttribute('readonly')).not.toBeNull();
    expect(await v.locator('.selection-card .selection-owner').textContent()).toBe('Mallory');

    // A chat line with a reference to the pin.
    await m.keyboard.press('Escape');
    await pinOf(m).click({ modifiers: ['Control'] });
    await expect.poll(() => m.locator('.chat-pending-reference').textContent()).toContain('Mallory · pin');
    await m.locator('.chat-section').getByPlaceholder('Message').fill('\u202Ehello\u2067 there');
    await m.locator('.chat-section').getByRole('button', { name: 'Send' }).click();
    const line = v.locator('.chat-section .chat-message:not(.is-system)');
    await expect.poll(() => line.locator('.chat-text').textContent()).toBe('hello there');
    expect(await line.locator('.chat-author').textContent()).toBe('Mallory');
    expect(await line.locator('.chat-reference').textContent()).toBe('↗ Mallory · pin');

    // The Room settings, read-only for Victor.
    await v.locator('.participants-panel').getByRole('button', { name: 'Settings' }).click();
    const settings = v.getByRole('dialog', { name: 'Settings evil raid', exact: true });
    await expect.poll(() => settings.count()).toBe(1);
    expect(await settings.getByLabel('Room name').inputValue()).toBe('evil raid');
    await screenshot(v, 'room-hostile-text-settings');

    // Nowhere on Victor's page, while Mallory's own copy still holds what Mallory wrote.
    expect(await v.evaluate(() => document.body.innerText)).not.toMatch(HIDDEN);
    await settings.getByRole('button', { name: 'Close' }).click();
    expect(await v.evaluate(() => document.body.innerText)).not.toMatch(HIDDEN);
    await m.locator('.participants-panel').getByRole('button', { name: 'Settings' }).click();
    expect(
      await m
        .getByRole('dialog', { name: /^Settings / })
        .getByLabel('Room name')
        .inputValue(),
    ).toBe(HOSTILE_ROOM);
  }, 120_000);
});
