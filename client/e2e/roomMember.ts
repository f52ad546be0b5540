// One Room member's page for the Room browser tests: a fresh context on the served app with the
// setup done under the member's name, confirmations accepted and the map on screen.
import type { Browser, Page } from 'playwright-core';
import { openApp, type OpenedApp } from './support';

export interface RoomMemberOptions {
  /** Appended to the app's address, e.g. an invite query. */
  readonly path?: string;
  readonly viewport?: { width: number; height: number };
  /** More stored preferences besides the name. */
  readonly preferences?: Record<string, unknown>;
  /** Runs before the first navigation, after the member's own set-up (routes of the test's own). */
  readonly before?: (page: Page) => Promise<unknown>;
}

export async function openRoomMember(
  app: { readonly url: string; readonly browser: Browser },
  displayName: string,
  options: RoomMemberOptions = {},
): Promise<OpenedApp> {
  const member = await openApp(app.browser, `${app.url}${options.path ?? ''}`, {
    viewport: options.viewport ?? { width: 1280, height: 820 },
    preferences: { displayName, ...options.preferences },
    before: async (page) => {
      page.on('dialog', (dialog) => void dialog.accept());
      await options.before?.(page);
    },
  });
  await member.page.waitForSelector('.map-view-leaflet.leaflet-container');
  return member;
}
