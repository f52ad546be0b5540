// What a player does in a Room never disappears without a word, in both languages: a chat message the server
// refuses for its rate, a refused delete of another member's pin, a chat message and a pin while reconnecting,
// a kick, and a Room that ended with a server restart. The Room's leader is a raw protocol member of the test;
// the player's socket is routed through the test, which can take the player offline.
import type { WebSocketRoute } from 'playwright-core';
import { afterAll, describe, expect, test } from 'vitest';
import { createRoomOverHttp, openRawRoomMember, type RawRoomMember } from './rawRoomMember';
import { openRoomMember } from './roomMember';
import { screenshot, serveRoomAppForFile, type OpenedApp } from './support';

const served = serveRoomAppForFile('room-silent-paths-e2e');

const TEXTS = {
  en: {
    connected: 'Connected',
    reconnecting: 'Reconnecting…',
    notConnected: 'Not connected to a Room.',
    kicked: 'You were removed from the Room',
    ended: 'The Room ended',
  },
  ja: {
    connected: '接続済み',
    reconnecting: '再接続中…',
    notConnected: 'Roomに接続していません。',
    kicked: 'Roomから退出させられました',
    ended: 'Roomが終了しました',
  },
} as const;
// The server's own messages, shown as received in either language.
const RATE_LIMITED = 'Too many chat messages; wait a moment';
const FORBIDDEN = 'Only the owner or the leader can delete this pin';

describe.each(['en', 'ja'] as const)('a Room player in %s', (language) => {
  const t = TEXTS[language];
  const opened: { close: () => Promise<void> }[] = [];
  let player: OpenedApp;

  afterAll(async () => {
    expect(player?.errors.map(String) ?? []).toEqual([]);
    for (const one of opened.reverse()) await one.close();
  });

  // One browser page, a raw leader, a server restart and some forty round trips: sized for a loaded two-core machine.
  test('hears about every refusal, a lost connection, a kick and an ended Room', async () => {
    const room = await createRoomOverHttp(
      served.browser,
      served.url,
      served.roomServerUrl,
      `Silent ${language}`,
      language,
    );
    const leader: RawRoomMember = await openRawRoomMember(served.browser, served.url, served.roomServerUrl, {
      ...room,
      displayName: 'Lead',
    });
    opened.push(leader);
    let offline = false;
    let socket: WebSocketRoute | null = null;
    player = await openRoomMember(served, 'Pat', {
      path: `?room=${room.inviteCode}`,
      viewport: { width: 1400, height: 880 },
      preferences: { language },
      before: (page) =>
        page.routeWebSocket(/\/ws$/, (ws) => {
          if (offline) return void ws.close();
          socket = ws;
          ws.connectToServer();
        }),
    });
    opened.push(player.context);
    const p = player.page;
    await p.locator('.room-form button[type="submit"]').click();
    const status = p.locator('.room-status');
    await expect.poll(() => status.textContent()).toBe(t.connected);
    const field = p.locator('.chat-section .chat-input');
    const feedback = p.locator('.chat-section .chat-feedback');
    const send = async (text: string) => {
      await field.fill(text);
      await field.press('Enter');
    };

    // Nine messages at once: the server takes eight, and the ninth comes back into the field with its reason.
    for (let i = 1; i <= 9; i += 1) await send(`message ${i}`);
    await expect.poll(() => field.inputValue()).toBe('message 9');
    await expect.poll(() => feedback.textContent()).toBe(RATE_LIMITED);
    await expect.poll(() => p.locator('.chat-section .chat-message:not(.is-system)').count()).toBe(8);
    await screenshot(p, `room-silent-chat-refused-${language}`);

    // The leader's pin is not the player's to delete: the refusal is said on the map.
    await leader.send('room.pin.create', {
      pinId: `lead-pin-${language}`,
      mapId: 'customs',
      type: 'enemy',
      coordinate: { x: 50, y: 50, z: 0 },
      memo: '',
      createdAt: new Date().toISOString(),
    });
    const pin = p.locator('.leaflet-marker-icon.marker-enemy');
    await expect.poll(() => pin.count()).toBe(1);
    await p.locator('.tool-button.tool-delete').click();
    await pin.click();
    const notice = p.locator('.map-operation-notice');
    await expect.poll(() => notice.textContent()).toBe(FORBIDDEN);
    expect(await pin.count()).toBe(1);
    await screenshot(p, `room-silent-delete-refused-${language}`);

    // Offline: the header says so, a message stays in the field and a pin is not placed without a word.
    offline = true;
    void (socket as WebSocketRoute | null)?.close();
    await expect.poll(() => status.textContent()).toBe(t.reconnecting);
    await send('still there?');
    await expect.poll(() => feedback.textContent()).toBe(t.notConnected);
    expect(await field.inputValue()).toBe('still there?');
    await p.locator('.tool-button.tool-pin').click();
    const box = (await p.locator('.map-view-leaflet').boundingBox())!;
    await p.mouse.click(box.x + box.width / 2 + 80, box.y + box.height / 2 - 60);
    await expect.poll(() => notice.textContent()).toBe(t.notConnected);
    expect(await p.locator('.leaflet-marker-icon.marker-pin').count()).toBe(0);
    await screenshot(p, `room-silent-reconnecting-${language}`);
    offline = false;
    await expect.poll(() => status.textContent(), { timeout: 20_000 }).toBe(t.connected);

    // A kick: the page leaves the Room and says why.
    const playerId = await findMemberId(leader, 'Pat');
    await leader.send('room.member.kick', { memberId: playerId, blockRejoin: false });
    const roomNotice = p.locator('.room-notice');
    await expect.poll(() => roomNotice.textContent()).toBe(t.kicked);
    expect(await status.count()).toBe(0);
    await screenshot(p, `room-silent-kicked-${language}`);

    // Joining again clears it; a server restart ends the Room, and the page stops trying and says so.
    await p.goto(`${served.url}?room=${room.inviteCode}`);
    await p.locator('.room-form button[type="submit"]').click();
    await expect.poll(() => status.textContent()).toBe(t.connected);
    expect(await roomNotice.count()).toBe(0);
    await served.restartRoomServer();
    await expect.poll(() => roomNotice.textContent(), { timeout: 20_000 }).toBe(t.ended);
    expect(await status.count()).toBe(0);
    await screenshot(p, `room-silent-ended-${language}`);
  }, 180_000);
});

/** The member id of `name` in the latest members list the raw member has received. */
async function findMemberId(member: RawRoomMember, name: string): Promise<string> {
  const frames = await member.page.evaluate(
    () =>
      (window as unknown as { __raw: { frames: { type: string; payload: Record<string, unknown> }[] } }).__raw.frames,
  );
  for (const frame of [...frames].reverse()) {
    const state = (frame.payload.state ?? frame.payload.changes) as
      { members?: { memberId: string; displayName: string }[] } | undefined;
    const found = state?.members?.find((m) => m.displayName === name);
    if (found) return found.memberId;
  }
  throw new Error(`${name} is not among the members the raw member has seen`);
}
