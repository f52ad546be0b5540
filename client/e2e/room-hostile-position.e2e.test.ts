// Positions another member controls, as a victim's page takes them. The hostile member is a raw socket of the
// test's own: the Room server refuses every bad position it sends. What a server that passed them on would send
// is then put into the victim's own socket (the page's WebSocket is routed through the test, which forwards the
// real server's frames unchanged and adds the patch), so the page's own defence is what is tested. The victim's
// map stays up and draws the hostile member only while its position is a valid one.
import type { WebSocketRoute } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { envelopeText, openRawRoomMember, type RawRoomMember } from './rawRoomMember';
import { openRoomMember } from './roomMember';
import { screenshot, serveRoomAppForFile, type OpenedApp } from './support';

const served = serveRoomAppForFile('room-hostile-position-e2e');

const FACING = '{"x":0,"z":1,"yawDegrees":0}';
const position = (coordinate: string, direction = FACING) =>
  `{"mapId":"customs","coordinate":${coordinate},"direction":${direction}`;

// Valid positions, taken in turn before each bad one; all lie in the box.
const VALID = [
  position('{"x":40,"y":60,"z":0}', '{"x":1,"z":0,"yawDegrees":90}'),
  position('{"x":5e-324,"y":50}'),
  position('{"x":100,"y":0,"floorId":"main"}', '{"x":0.7071067811865476,"z":-0.7071067811865476,"yawDegrees":-135.5}'),
];

// Raw JSON texts, so spellings such as 1e999 reach the page as written.
const BAD: [string, string][] = [
  ['huge numbers', position('{"x":1e308,"y":-1e308}', '{"x":0,"z":1,"yawDegrees":1e308}')],
  ['x overflowing to infinity', position('{"x":1e999,"y":50}')],
  ['y overflowing to minus infinity', position('{"x":50,"y":-1e999}')],
  ['"Infinity" as a text', position('{"x":"Infinity","y":50}')],
  ['"NaN" as a text', position('{"x":"NaN","y":50}')],
  ['a null x', position('{"x":null,"y":50}')],
  ['a number as a text', position('{"x":"40","y":60}')],
  ['just beyond the box', position('{"x":100.5,"y":50}')],
  ['just above it', position('{"x":50,"y":-0.001}')],
  ['a tiny negative', position('{"x":-5e-324,"y":50}')],
  ['a coordinate list', position('[40,60]')],
  ['a huge angle only', position('{"x":40,"y":60}', '{"x":0,"z":1,"yawDegrees":1e308}')],
  ['an angle as a text', position('{"x":40,"y":60}', '{"x":0,"z":1,"yawDegrees":"90"}')],
  ['a facing longer than a unit', position('{"x":40,"y":60}', '{"x":2,"z":0,"yawDegrees":90}')],
  ['no facing', position('{"x":40,"y":60}', 'null')],
];

describe('hostile positions from another member', () => {
  let victim: OpenedApp;
  let hostile: RawRoomMember;
  let victimSocket: WebSocketRoute | null = null;

  beforeAll(async () => {
    victim = await openRoomMember(served, 'Victor', {
      viewport: { width: 1400, height: 880 },
      before: (page) =>
        page.routeWebSocket(/\/ws$/, (ws) => {
          victimSocket = ws;
          ws.connectToServer();
        }),
    });
  });

  afterAll(async () => {
    expect(victim.errors.map(String)).toEqual([]);
    await hostile?.close();
    await victim.context.close();
  });

  // A browser, a raw member and thirty round trips: sized for a loaded two-core machine.
  test('the map stays up and draws only the valid positions, and the server refuses the bad ones', async () => {
    const v = victim.page;
    await v.locator('.room-title').click();
    await v.getByRole('menuitem', { name: 'Create room' }).click();
    const dialog = v.getByRole('dialog', { name: 'Create room' });
    const created = v.waitForResponse(
      (response) => response.url().endsWith('/rooms') && response.request().method() === 'POST',
    );
    await dialog.getByRole('button', { name: 'Create room' }).click();
    const body = (await (await created).json()) as { inviteCode: string; metadata: { roomId: string; mode: string } };
    await expect.poll(() => v.locator('.room-status').textContent()).toBe('Connected');
    hostile = await openRawRoomMember(served.browser, served.url, served.roomServerUrl, {
      roomId: body.metadata.roomId,
      inviteCode: body.inviteCode,
      displayName: 'Mallory',
      mode: body.metadata.mode,
    });
    await expect.poll(() => v.locator('.participant-name').allTextContents()).toEqual(['Victor', 'Mallory']);
    const marker = v.locator('.self-position-marker[title="Mallory"]');
    const mapUp = async () => {
      expect(victim.errors.map(String)).toEqual([]);
      expect(await v.locator('.map-view[data-map-status="loaded"] .map-view-leaflet.leaflet-container').count()).toBe(
        1,
      );
      expect(await v.locator('.room-status').textContent()).toBe('Connected');
    };

    let shot = 0;
    for (const [name, bad] of BAD) {
      // A valid position reaches the victim through the server and is drawn.
      const valid = VALID[shot % VALID.length];
      shot += 1;
      const updatedAt = `2026-01-01T00:00:${String(shot).padStart(2, '0')}Z`;
      await hostile.sendText(
        envelopeText('room.self-position.update', JSON.parse(`${valid},"updatedAt":"${updatedAt}"}`)),
      );
      await expect.poll(() => marker.count(), { message: `valid position before ${name}` }).toBe(1);
      await mapUp();

      // The server refuses the bad one...
      const since = await hostile.received();
      await hostile.sendText(
        `{"protocolMajor":3,"protocolMinor":2,"message":{"type":"room.self-position.update","clientOpId":"bad","payload":${bad},"updatedAt":"t"}}}`,
      );
      const refusal = await hostile.next(['room.error', 'protocol.error', 'room.state.patch'], since);
      expect(refusal.type, name).not.toBe('room.state.patch');
      expect(['INVALID_PAYLOAD', 'INVALID_MESSAGE'], name).toContain(refusal.payload.code);

      // ...and a server that passed it on would make the victim's copy hold only it: nothing is drawn.
      const entry = `{"memberId":"${hostile.memberId}",${bad.slice(1)},"updatedAt":"${updatedAt}x"}`;
      victimSocket!.send(
        `{"protocolMajor":3,"protocolMinor":2,"message":{"type":"room.state.patch","payload":{"changes":{"selfPositions":[${entry}]}}}}`,
      );
      await expect.poll(() => marker.count(), { message: name }).toBe(0);
      await mapUp();
    }

    // The last valid one is drawn again, at the box's edge, and the map still answers.
    await hostile.sendText(
      envelopeText('room.self-position.update', JSON.parse(`${VALID[1]},"updatedAt":"2026-01-01T00:01:00Z"}`)),
    );
    await expect.poll(() => marker.count()).toBe(1);
    await v.getByRole('button', { name: 'Fit map' }).click();
    await mapUp();
    await screenshot(v, 'room-hostile-position');

    // The participant menu takes the keyboard once it shows: arrows, Home and End move, Escape closes it.
    const menuButton = v.getByRole('button', { name: 'Participant menu: Mallory', exact: true });
    await menuButton.click();
    const focused = () => v.evaluate(() => document.activeElement?.textContent ?? '');
    await expect.poll(focused).toBe('Hide tasks');
    await v.keyboard.press('ArrowDown');
    expect(await focused()).toBe('Mute');
    await v.keyboard.press('End');
    expect(await focused()).toBe('Report');
    await v.keyboard.press('ArrowDown');
    expect(await focused()).toBe('Hide tasks');
    await v.keyboard.press('ArrowUp');
    expect(await focused()).toBe('Report');
    await v.keyboard.press('Home');
    expect(await focused()).toBe('Hide tasks');
    await v.keyboard.press('Escape');
    await expect.poll(() => v.getByRole('menu').count()).toBe(0);
    expect(await menuButton.evaluate((button) => button === document.activeElement)).toBe(true);
  }, 180_000);
});
