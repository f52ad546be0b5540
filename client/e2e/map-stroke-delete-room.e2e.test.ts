// The delete tool on pen strokes in a Room, through the built app with the worker drawing the
// strokes: a member's click on another member's stroke goes out and is refused by the server;
// on the own stroke, and the leader's click on anyone's, the stroke goes from every map.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { openRoomMember } from './roomMember';
import { hideLayers, mapCentre, penStroke, renderer, strokeCount } from './strokeTools';
import { mapSettled, nextFrames, screenshot, serveRoomAppForFile, type OpenedApp } from './support';

const room = serveRoomAppForFile('map-stroke-delete-e2e');

describe('the delete tool in a Room, on the worker path', () => {
  let a: OpenedApp;
  let b: OpenedApp;
  // What B's page says to the Room server and hears from it.
  const bSaid: string[] = [];
  const bHeard: string[] = [];

  beforeAll(async () => {
    a = await openRoomMember(room, 'Alpha', { viewport: { width: 1400, height: 900 } });
    b = await openRoomMember(room, 'Bravo', { viewport: { width: 1400, height: 900 } });
    b.page.on('websocket', (socket) => {
      socket.on('framesent', (frame) => void bSaid.push(String(frame.payload)));
      socket.on('framereceived', (frame) => void bHeard.push(String(frame.payload)));
    });
  });

  afterAll(async () => {
    expect(a.errors.map(String)).toEqual([]);
    expect(b.errors.map(String)).toEqual([]);
    await a.context.close();
    await b.context.close();
  });

  // Two browsers and a live Room: sized for a loaded two-core machine.
  test(
    "a member's click on another's stroke is refused; on the own one, and the leader's on any, it deletes",
    { timeout: 120_000 },
    async () => {
      await a.page.locator('.room-title').click();
      await a.page.getByRole('menuitem', { name: 'Create room' }).click();
      const dialog = a.page.getByRole('dialog', { name: 'Create room' });
      await expect.poll(() => dialog.getByLabel('Room name').inputValue()).not.toBe('');
      const created = a.page.waitForResponse(
        (response) => response.url().endsWith('/rooms') && response.request().method() === 'POST',
      );
      await dialog.getByRole('button', { name: 'Create room' }).click();
      const { inviteCode } = (await (await created).json()) as { inviteCode: string };
      await expect.poll(() => a.page.locator('.room-status').textContent()).toBe('Connected');

      await b.page.locator('.room-title').click();
      await b.page.getByRole('menuitem', { name: 'Join room' }).click();
      const join = b.page.getByRole('dialog', { name: 'Join room' });
      await join.getByLabel('Room code').fill(inviteCode);
      await join.getByRole('button', { name: 'Join room' }).click();
      await expect.poll(() => join.locator('.join-preview-title').textContent()).toContain(`Room code: ${inviteCode}`);
      await join.getByRole('button', { name: 'Join room' }).click();
      await expect.poll(() => b.page.locator('.room-status').textContent()).toBe('Connected');

      for (const member of [a, b]) {
        await mapSettled(member.page);
        await hideLayers(member.page);
      }
      // Both maps have the same size and view, so a stroke lies at the same place on both screens.
      const mapBox = (page: typeof a.page) => page.locator('.map-view-leaflet').boundingBox();
      expect(await mapBox(b.page)).toEqual(await mapBox(a.page));
      const c = await mapCentre(a.page);
      await penStroke(a.page, { x: c.x - 100, y: c.y - 100 }, { x: c.x + 100, y: c.y - 100 });
      await expect.poll(() => strokeCount(b.page)).toBe(1);
      await penStroke(b.page, { x: c.x - 100, y: c.y + 100 }, { x: c.x + 100, y: c.y + 100 });
      await expect.poll(() => strokeCount(a.page)).toBe(2);
      for (const member of [a, b]) expect(await renderer(member.page)).toBe('worker');

      // B on A's stroke: the delete goes out and the server refuses it; the stroke stays on both maps.
      await b.page.getByRole('button', { name: 'Delete', exact: true }).click();
      await b.page.mouse.click(c.x, c.y - 102);
      await expect.poll(() => bHeard.some((frame) => frame.includes('FORBIDDEN'))).toBe(true);
      expect(bSaid.filter((frame) => frame.includes('room.stroke.delete'))).toHaveLength(1);
      await nextFrames(b.page);
      expect(await strokeCount(b.page)).toBe(2);
      expect(await strokeCount(a.page)).toBe(2);
      await screenshot(b.page, 'stroke-delete-room-refused');

      // B on the own stroke: gone from both maps.
      await b.page.getByRole('button', { name: 'Delete', exact: true }).click();
      await b.page.mouse.click(c.x, c.y + 102);
      await expect.poll(() => strokeCount(b.page)).toBe(1);
      await expect.poll(() => strokeCount(a.page)).toBe(1);

      // A, the leader, on a stroke of B's.
      await penStroke(b.page, { x: c.x - 100, y: c.y + 150 }, { x: c.x + 100, y: c.y + 150 });
      await expect.poll(() => strokeCount(a.page)).toBe(2);
      await a.page.getByRole('button', { name: 'Delete', exact: true }).click();
      await a.page.mouse.click(c.x, c.y + 148);
      await expect.poll(() => strokeCount(a.page)).toBe(1);
      await expect.poll(() => strokeCount(b.page)).toBe(1);
    },
  );
});
