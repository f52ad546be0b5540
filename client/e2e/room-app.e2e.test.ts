// Two browsers in one Room through the built app: A creates a Room, B joins it by its code,
// A's pin shows on B's map, and B leaves. The app is built against a Room server started here.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { openRoomMember } from './roomMember';
import { screenshot, serveRoomAppForFile, type OpenedApp } from './support';

const served = serveRoomAppForFile('room-app-e2e');

const open = (displayName: string, path = '') => openRoomMember(served, displayName, { path });

const roomTitle = (page: Page) => page.locator('.room-title');
const pins = (page: Page) => page.locator('.leaflet-marker-icon.marker-pin');

describe('a Room shared by two browsers', () => {
  let a: OpenedApp;
  let b: OpenedApp;

  beforeAll(async () => {
    a = await open('Alpha');
    b = await open('Bravo');
  });

  afterAll(async () => {
    expect(a.errors.map(String)).toEqual([]);
    expect(b.errors.map(String)).toEqual([]);
    await a.context.close();
    await b.context.close();
  });

  test('A creates, B joins by code and sees A’s pin, then B leaves', async () => {
    // A: create with the proposed name.
    await roomTitle(a.page).click();
    await a.page.getByRole('menuitem', { name: 'Create room' }).click();
    const dialog = a.page.getByRole('dialog', { name: 'Create room' });
    await expect.poll(() => dialog.getByLabel('Room name').inputValue()).toBe('[PvP Season][EN]Customs');
    const created = a.page.waitForResponse(
      (response) => response.url().endsWith('/rooms') && response.request().method() === 'POST',
    );
    await dialog.getByRole('button', { name: 'Create room' }).click();
    const { inviteCode } = (await (await created).json()) as { inviteCode: string };
    expect(inviteCode).not.toBe('');
    await expect.poll(() => roomTitle(a.page).textContent()).toBe('[PvP Season][EN]Customs');
    await expect.poll(() => a.page.locator('.room-status').textContent()).toBe('Connected');
    expect(await a.page.getByRole('dialog').count()).toBe(0);

    // A's settings show the code and, in the browser, an invite link on the page's own address.
    await a.page.locator('.participants-panel').getByRole('button', { name: 'Settings' }).click();
    const settings = a.page.getByRole('dialog', { name: /^Settings / });
    expect(await settings.locator('.room-invite-code').textContent()).toBe(inviteCode);
    const inviteUrl = await settings.getByLabel('Invite URL').inputValue();
    expect(inviteUrl).toBe(`${served.url}?room=${encodeURIComponent(inviteCode)}`);
    await screenshot(a.page, 'room-app-a-settings');
    await settings.getByRole('button', { name: 'Close' }).click();

    // A third browser opened on the invite link gets the preview, and the address loses the code.
    const c = await open('Charlie', `?room=${encodeURIComponent(inviteCode)}`);
    const cPreview = c.page.getByRole('dialog', { name: 'Join room' });
    await expect.poll(() => cPreview.textContent()).toContain(`Room code: ${inviteCode}`);
    expect(new URL(c.page.url()).searchParams.has('room')).toBe(false);
    expect(c.errors.map(String)).toEqual([]);
    await c.context.close();

    // B: join by code, through the preview.
    await roomTitle(b.page).click();
    await b.page.getByRole('menuitem', { name: 'Join room' }).click();
    await b.page.getByRole('dialog', { name: 'Join room' }).getByLabel('Room code').fill(inviteCode);
    await b.page.getByRole('dialog', { name: 'Join room' }).getByRole('button', { name: 'Join room' }).click();
    const previewDialog = b.page.getByRole('dialog', { name: 'Join room' });
    await expect.poll(() => previewDialog.textContent()).toContain('[PvP Season][EN]Customs');
    expect(await previewDialog.getByLabel('Display name').inputValue()).toBe('Bravo');
    await previewDialog.getByRole('button', { name: 'Join room' }).click();
    await expect.poll(() => b.page.locator('.room-status').textContent()).toBe('Connected');
    await expect.poll(() => roomTitle(b.page).textContent()).toBe('[PvP Season][EN]Customs');

    // A places a pin; it reaches B.
    const box = (await a.page.locator('.map-view-leaflet').boundingBox())!;
    await a.page.getByRole('button', { name: 'Pin', exact: true }).click();
    await a.page.mouse.click(box.x + box.width / 2 + 40, box.y + box.height / 2 + 30);
    await expect.poll(() => pins(a.page).count()).toBe(1);
    await expect.poll(() => pins(b.page).count()).toBe(1);
    await screenshot(a.page, 'room-app-a-pin');
    await screenshot(b.page, 'room-app-b-sees-pin');

    // The leader renames the Room from the title; B's title follows.
    await roomTitle(a.page).click();
    await a.page.locator('.room-title-editor').getByLabel('Room name').fill('Night raid');
    await a.page.keyboard.press('Enter');
    await expect.poll(() => roomTitle(b.page).textContent()).toBe('Night raid');
    expect(await a.page.locator('.room-title-editor').count()).toBe(0);
    // Only the leader may change the map.
    expect(await b.page.getByRole('combobox', { name: 'Map' }).isDisabled()).toBe(true);
    expect(await b.page.locator('.participant-row').count()).toBe(2);

    // B leaves: the Room's pin goes from B's map, A keeps it.
    await b.page.getByRole('button', { name: 'Leave' }).click();
    await expect.poll(() => roomTitle(b.page).textContent()).toBe('JOIN ROOM');
    expect(await b.page.locator('.room-status').count()).toBe(0);
    expect(await pins(b.page).count()).toBe(0);
    expect(await pins(a.page).count()).toBe(1);
    await screenshot(b.page, 'room-app-b-left');
  });
});
