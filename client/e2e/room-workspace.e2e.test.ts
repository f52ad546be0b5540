// One workspace shared by two members: A runs the desktop profile with a fake scanner whose
// screenshots report positions, B a browser. Positions, shared tasks, hiding, the fixed mode,
// read-only memos of others' pins, muting, chat references and the reduced data index of a
// Room made with other revisions, all through the built app and the local Room server.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import desktopContract from '../src/platform/desktopContract.json';
import { NATIVE_LOCAL_STATE_KEY } from '../src/scanner/nativeLocalState';
import { openRoomMember } from './roomMember';
import { screenshot, serveRoomAppForFile, type OpenedApp } from './support';

const TASK_ID = '781d67ef1a8cff8dfa2b95e5';
const A_COLOR = '#e5484d';

const served = serveRoomAppForFile('room-workspace-e2e');

/**
 * The desktop profile: a hand-selected task in the native state (stored once, so a reload reads what the app
 * stored) and a fake scanner behind the bridge whose screenshot n reports position n.
 */
const desktopProfile = (page: Page) =>
  page.addInitScript(
    ({ nativeKey, taskId, bridgeGlobal }) => {
      // A hand-selected task, active in every mode.
      if (localStorage.getItem(nativeKey) === null) {
        localStorage.setItem(
          nativeKey,
          JSON.stringify({
            manualTaskRecords: [
              {
                taskId,
                generationId: 'local-manual',
                source: { logs: false, manual: true },
                logsLifecycle: null,
                userOverride: null,
                lifecycle: 'active',
              },
            ],
          }),
        );
      }
      // The fake scanner: screenshot n reports position n; the test takes the next one.
      const shots = { n: 1, release: null as null | (() => void) };
      const w = window as unknown as Record<string, unknown>;
      w.__HALVANE_NEXT_SHOT__ = () => {
        shots.n += 1;
        shots.release?.();
      };
      w[bridgeGlobal] = {
        invoke(command: string, args: { request: Record<string, unknown> }) {
          if (command !== 'local_core_request') return Promise.reject(new Error(`unknown command ${command}`));
          const request = args.request;
          switch (request.command) {
            case 'discover-folders':
              return Promise.resolve({ ok: true, data: [] });
            case 'scan-screenshots': {
              const n = shots.n;
              return Promise.resolve({
                ok: true,
                data: {
                  baselineKey: `shot-${n}`,
                  recognizedCount: n,
                  position: {
                    eventKey: `shot-${n}`,
                    mapId: request.mapId,
                    coordinate: { x: 10 + n * 20, y: 10 + n * 15, z: 0 },
                    direction: { x: 0, z: 1, yawDegrees: 45 * n },
                    updatedAt: new Date().toISOString(),
                  },
                },
              });
            }
            case 'wait-folder-change':
              if (request.kind !== 'screenshots') return new Promise(() => {});
              return new Promise((resolve) => {
                shots.release = () => {
                  shots.release = null;
                  resolve({ ok: true, data: { changed: true, relativePaths: [], rescanRequired: false } });
                };
              });
            default:
              return Promise.resolve({ ok: false, error: 'unsupported' });
          }
        },
      };
    },
    { nativeKey: NATIVE_LOCAL_STATE_KEY, taskId: TASK_ID, bridgeGlobal: desktopContract.bridgeGlobal },
  );

const open = (name: string, options: { desktop?: boolean; color?: string } = {}): Promise<OpenedApp> =>
  openRoomMember(served, name, {
    viewport: { width: 1400, height: 880 },
    preferences: {
      defaultMode: 'pvp-season',
      ...(options.color ? { color: options.color } : {}),
      ...(options.desktop ? { screenshotFolder: '/games/shots' } : {}),
    },
    before: options.desktop ? desktopProfile : undefined,
  });

const nextShot = (page: Page) =>
  page.evaluate(() => (window as unknown as { __HALVANE_NEXT_SHOT__: () => void }).__HALVANE_NEXT_SHOT__());
const marker = (page: Page, name: string) => page.locator(`.self-position-marker[title="${name}"]`);
const center = async (page: Page, selector: string) => {
  const box = (await page.locator(selector).first().boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
};

async function createRoom(
  a: Page,
  mode: string,
  rewrite?: (body: Record<string, unknown>) => Record<string, unknown>,
): Promise<string> {
  if (rewrite) {
    await a.route(/\/rooms$/, async (route) => {
      const body = JSON.parse(route.request().postData() ?? '{}') as Record<string, unknown>;
      await route.continue({ postData: JSON.stringify(rewrite(body)) });
    });
  }
  await a.locator('.room-title').click();
  await a.getByRole('menuitem', { name: 'Create room' }).click();
  const dialog = a.getByRole('dialog', { name: 'Create room' });
  await dialog.getByLabel('MODE').selectOption(mode);
  const created = a.waitForResponse(
    (response) => response.url().endsWith('/rooms') && response.request().method() === 'POST',
  );
  await dialog.getByRole('button', { name: 'Create room' }).click();
  const { inviteCode } = (await (await created).json()) as { inviteCode: string };
  await expect.poll(() => a.locator('.room-status').textContent()).toBe('Connected');
  if (rewrite) await a.unroute(/\/rooms$/);
  return inviteCode;
}

async function joinByCode(b: Page, code: string): Promise<void> {
  await b.locator('.room-title').click();
  await b.getByRole('menuitem', { name: 'Join room' }).click();
  const dialog = b.getByRole('dialog', { name: 'Join room' });
  await dialog.getByLabel('Room code').fill(code);
  await dialog.getByRole('button', { name: 'Join room' }).click();
  // The code step has a "Room code" field too: wait for the preview's own title.
  await expect.poll(() => dialog.locator('.join-preview-title').textContent()).toContain(`Room code: ${code}`);
  await dialog.getByRole('button', { name: 'Join room' }).click();
  await expect.poll(() => b.locator('.room-status').textContent()).toBe('Connected');
}

describe('a Room as one workspace', () => {
  let a: OpenedApp;
  let b: OpenedApp;

  beforeAll(async () => {
    a = await open('Alpha', { desktop: true, color: A_COLOR });
    b = await open('Bravo', { color: '#3e63dd' });
    // A's stored position is from before any Room: the first scan has run.
    await a.page.waitForSelector('.self-position-marker');
  });

  afterAll(async () => {
    expect(a.errors.map(String)).toEqual([]);
    expect(b.errors.map(String)).toEqual([]);
    await a.context.close();
    await b.context.close();
  });

  // Two browsers, a desktop profile and a live Room: sized for a loaded two-core machine.
  test('positions, shared tasks, hiding, the fixed mode, read-only memos, references and muting', async () => {
    const code = await createRoom(a.page, 'pve');
    // The Room fixes its mode, whatever A's default mode says.
    await expect.poll(() => a.page.locator('.room-mode-readonly').textContent()).toBe('MODEPvEFIXED');
    expect(await a.page.getByRole('combobox', { name: 'MODE' }).count()).toBe(0);
    // The screenshot from before the join is not shown in the Room.
    expect(await marker(a.page, 'Alpha').count()).toBe(0);
    await joinByCode(b.page, code);

    // A's next capture reaches B in A's colour; the following one moves it (the ceiling is for a loaded machine).
    await nextShot(a.page);
    await expect.poll(() => marker(b.page, 'Alpha').count(), { timeout: 15_000 }).toBe(1);
    await expect
      .poll(() =>
        marker(b.page, 'Alpha')
          .locator('.self-position-body')
          .evaluate((el) => (el as HTMLElement).style.color),
      )
      .toBe('rgb(229, 72, 77)');
    await expect
      .poll(() => a.page.locator('.self-position-marker[title="Alpha"] .marker-share-status').count())
      .toBe(0);
    const before = await center(b.page, '.self-position-marker[title="Alpha"]');
    await nextShot(a.page);
    await expect
      .poll(async () => (await center(b.page, '.self-position-marker[title="Alpha"]')).x, { timeout: 15_000 })
      .not.toBe(before.x);

    // A's active task is on B's map; its card names who shares it.
    await expect.poll(() => b.page.locator(`.task-map-marker`).count()).toBeGreaterThan(0);
    await b.page.locator('.task-map-marker').first().click();
    await expect.poll(() => b.page.locator('.selection-card').textContent()).toContain('Shared by: Alpha');
    // A's own task also comes back from the Room, so the task panel knows it.
    await expect.poll(() => a.page.locator(`.task-row[data-task-id="${TASK_ID}"]`).count()).toBeGreaterThan(0);
    await screenshot(b.page, 'room-workspace-b-en');
    await screenshot(a.page, 'room-workspace-a-en');

    // B hides A's tasks: they leave B's map, and A's map keeps them.
    await b.page.locator('.participant-row', { hasText: 'Alpha' }).locator('.participant-menu-button').click();
    await b.page.getByRole('menuitem', { name: 'Hide tasks' }).click();
    await expect.poll(() => b.page.locator('.task-map-marker').count()).toBe(0);
    expect(await a.page.locator('.task-map-marker').count()).toBeGreaterThan(0);

    // A's pin: B may select it and delete it, but its memo is A's.
    const box = (await a.page.locator('.map-view-leaflet').boundingBox())!;
    await a.page.getByRole('button', { name: 'Pin', exact: true }).click();
    // Left of the centre: on B's map the right side lies under the task panel.
    await a.page.mouse.click(box.x + box.width / 2 - 220, box.y + box.height / 2 + 160);
    await expect.poll(() => b.page.locator('.leaflet-marker-icon.marker-pin').count()).toBe(1);
    // B's press on the pin lasts while A's memo arrives and redraws B's markers: the release still selects it.
    const bPin = b.page.locator('.leaflet-marker-icon.marker-pin');
    const pressed = await bPin.elementHandle();
    await bPin.hover();
    await b.page.mouse.down();
    await a.page.locator('.selection-card').getByLabel('Memo').fill('hold the stairs');
    await b.page.waitForFunction((element) => !element.isConnected, pressed);
    await b.page.mouse.up();
    const memo = b.page.locator('.selection-card').getByLabel('Memo');
    await expect.poll(() => memo.inputValue()).toBe('hold the stairs');
    expect(await memo.getAttribute('readonly')).not.toBeNull();
    expect(await b.page.locator('.selection-card .selection-owner').textContent()).toBe('Alpha');

    // A selecting its own position sees that it is shared.
    await a.page.locator('.self-position-marker[title="Alpha"]').click();
    await expect
      .poll(() => a.page.locator('.selection-card [role="status"]').textContent())
      .toBe('Shared with the Room');

    // A Ctrl-click on the pin gives B's chat a reference; clicking it in the log centres the pin.
    await b.page.locator('.leaflet-marker-icon.marker-pin').click({ modifiers: ['Control'] });
    await expect.poll(() => b.page.locator('.chat-pending-reference').textContent()).toContain('Alpha');
    await b.page.locator('.chat-section').getByRole('button', { name: 'Send' }).click();
    const reference = b.page.locator('.chat-section .chat-reference');
    await expect.poll(() => reference.count()).toBe(1);
    await b.page.locator('.selection-close').click();
    const mapCenter = await center(b.page, '.map-view-leaflet');
    const offCenter = await center(b.page, '.leaflet-marker-icon.marker-pin');
    expect(Math.hypot(offCenter.x - mapCenter.x, offCenter.y - mapCenter.y)).toBeGreaterThan(100);
    await reference.click();
    await expect
      .poll(async () => {
        const at = await center(b.page, '.leaflet-marker-icon.marker-pin');
        return Math.round(Math.hypot(at.x - mapCenter.x, at.y - mapCenter.y));
      })
      .toBeLessThan(4);
    expect(await b.page.locator('.selection-card').getByLabel('Memo').inputValue()).toBe('hold the stairs');

    // B mutes A: A's lines leave B's chat, A keeps seeing its own.
    await a.page.locator('.chat-section').getByPlaceholder('Message').fill('on my way');
    await a.page.locator('.chat-section').getByRole('button', { name: 'Send' }).click();
    const bLines = () => b.page.locator('.chat-section .chat-message:not(.is-system) .chat-text').allTextContents();
    await expect.poll(bLines).toContain('on my way');
    await b.page.locator('.participant-row', { hasText: 'Alpha' }).locator('.participant-menu-button').click();
    await b.page.getByRole('menuitem', { name: 'Mute' }).click();
    await expect.poll(bLines).not.toContain('on my way');
    expect(await a.page.locator('.chat-section .chat-message:not(.is-system) .chat-text').allTextContents()).toContain(
      'on my way',
    );

    // Showing A's tasks again brings them back.
    await b.page.locator('.participant-row', { hasText: 'Alpha' }).locator('.participant-menu-button').click();
    await b.page.getByRole('menuitem', { name: 'Show tasks' }).click();
    await expect.poll(() => b.page.locator('.task-map-marker').count()).toBeGreaterThan(0);

    // Japanese screenshots of the same Room.
    await b.page.getByRole('button', { name: 'Language' }).click();
    await b.page.getByRole('menuitemradio', { name: /日本語/ }).click();
    await expect.poll(() => b.page.locator('.room-status').textContent()).toBe('接続済み');
    await screenshot(b.page, 'room-workspace-b-ja');
    await a.page.getByRole('button', { name: 'Language' }).click();
    await a.page.getByRole('menuitemradio', { name: /日本語/ }).click();
    await expect.poll(() => a.page.locator('.room-mode-readonly').textContent()).toBe('モードPvEFIXED');
    await screenshot(a.page, 'room-workspace-a-ja');
    await a.page.getByRole('button', { name: '言語' }).click();
    await a.page.getByRole('menuitemradio', { name: /English/ }).click();
  }, 180_000);

  test('a Room created with other data revisions shows the reduced index until it is left', async () => {
    await b.page.getByRole('button', { name: '退出' }).click();
    await a.page.getByRole('button', { name: 'Leave' }).click();
    await expect.poll(() => a.page.locator('.room-title').textContent()).toBe('JOIN ROOM');
    await expect.poll(() => a.page.locator('.task-map-marker').count()).toBeGreaterThan(0);
    await createRoom(a.page, 'pve', (body) => ({ ...body, taskDataRevision: 'other-task-revision' }));
    // Same maps and points, no tasks: nothing to draw or list.
    await expect.poll(() => a.page.locator('.task-map-marker').count()).toBe(0);
    expect(await a.page.locator('.derived-map-marker').count()).toBeGreaterThan(0);
    await screenshot(a.page, 'room-workspace-a-reduced');
    await a.page.getByRole('button', { name: 'Leave' }).click();
    await expect.poll(() => a.page.locator('.task-map-marker').count()).toBeGreaterThan(0);
  });
});
