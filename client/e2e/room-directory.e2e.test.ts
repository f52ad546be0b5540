// The public Room directory through the built app: a public Room created by A is listed in
// B's find dialog, B joins it from the list, and a task A starts is counted as shared for B.
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { openRoomMember } from './roomMember';
import { screenshot, serveRoomAppForFile } from './support';

const TASK_ID = '781d67ef1a8cff8dfa2b95e5';

const served = serveRoomAppForFile('room-directory-e2e');

const roomTitle = (page: Page) => page.locator('.room-title');

describe('the public Room directory', () => {
  // Two members' app loads, a Room made, the directory searched and joined: well past a minute on a loaded
  // two-core machine.
  test('B finds A’s public Room in the directory and joins it from there', async () => {
    const a = await openRoomMember(served, 'Alpha');
    const b = await openRoomMember(served, 'Bravo');

    await roomTitle(a.page).click();
    await a.page.getByRole('menuitem', { name: 'Create room' }).click();
    const create = a.page.getByRole('dialog', { name: 'Create room' });
    await create.getByRole('radio', { name: 'Public' }).check();
    await create.getByLabel('Room name').fill('Open night raid');
    await create.getByRole('button', { name: 'Create room' }).click();
    await expect.poll(() => a.page.locator('.room-status').textContent()).toBe('Connected');

    await roomTitle(b.page).click();
    await b.page.getByRole('menuitem', { name: 'Find public room' }).click();
    const find = b.page.getByRole('dialog', { name: 'Find public room' });
    const row = find.getByRole('row').filter({ hasText: 'Open night raid' });
    await expect.poll(() => row.count()).toBe(1);
    expect(await row.textContent()).toContain('1 / 5');
    expect(await row.textContent()).toContain('Alpha');
    await screenshot(b.page, 'room-directory-b-list');

    // Two letters search; one letter disables Search and shows the hint.
    const search = find.getByRole('searchbox');
    await search.fill('n');
    expect(await find.getByRole('button', { name: 'Search', exact: true }).isDisabled()).toBe(true);
    expect(await find.getByRole('alert').textContent()).toBe('2 or more characters');
    await search.fill('zz-no-such-room');
    await find.getByRole('button', { name: 'Search', exact: true }).click();
    await expect.poll(() => find.textContent()).toContain('No public Rooms match these filters');
    await search.fill('NIGHT');
    await find.getByRole('button', { name: 'Search', exact: true }).click();
    await expect.poll(() => row.count()).toBe(1);

    await row.getByRole('button', { name: 'Join', exact: true }).click();
    const preview = b.page.getByRole('dialog', { name: 'Join room' });
    await expect.poll(() => preview.textContent()).toContain('Open night raid');
    // Escape on a preview from the directory goes back to the directory with the same search.
    await b.page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await b.page.keyboard.press('Escape');
    await expect.poll(() => preview.count()).toBe(0);
    await expect.poll(() => row.count()).toBe(1);
    expect(await search.inputValue()).toBe('NIGHT');
    await row.getByRole('button', { name: 'Join', exact: true }).click();
    await expect.poll(() => preview.textContent()).toContain('Open night raid');
    await preview.getByRole('button', { name: 'Join room' }).click();
    await expect.poll(() => b.page.locator('.room-status').textContent()).toBe('Connected');
    await expect.poll(() => roomTitle(b.page).textContent()).toBe('Open night raid');
    await expect.poll(() => a.page.locator('.participant-row').count()).toBe(2);
    await screenshot(b.page, 'room-directory-b-joined');

    // A starts a task by hand; B's participant list counts it as shared.
    await a.page.getByRole('button', { name: 'Manual task selection' }).click();
    const trader = a.page.locator('.task-tree > details', {
      has: a.page.locator('summary', { hasText: 'Quartermaster Vell' }),
    });
    await trader.locator('> summary').click();
    await trader.locator('.task-level > summary', { hasText: 'LL unspecified' }).click();
    await a.page.locator(`.task-catalog-row[data-task-id="${TASK_ID}"] .task-state-button`).click();
    await expect.poll(() => b.page.locator('.participants-panel .task-total').first().textContent()).toContain('1');
    await screenshot(b.page, 'room-directory-b-shared-task');

    expect(a.errors.map(String)).toEqual([]);
    expect(b.errors.map(String)).toEqual([]);
    await a.context.close();
    await b.context.close();
  }, 180_000);
});
