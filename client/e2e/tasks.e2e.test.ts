// Task tracking in the built app: a task switched on by hand in the tree shows under Active
// with its objectives on the map, goes to Pending on hold, and persists across a reload.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { NATIVE_LOCAL_STATE_KEY } from '../src/scanner/nativeLocalState';
import { openApp, screenshot, serveAppForFile } from './support';

const TASK_ID = '781d67ef1a8cff8dfa2b95e5';

const app = serveAppForFile();

function group(page: Page, title: string) {
  return page.locator('.task-subheading-button', { hasText: title }).locator('xpath=following-sibling::div[1]');
}

describe('task panel', () => {
  test('a hand-selected task is drawn, held and kept across a reload', async () => {
    const { context, page, errors } = await openApp(app.browser, app.url, { viewport: { width: 1400, height: 900 } });
    await page.waitForSelector('.map-view-leaflet.leaflet-container');

    await expect(page.locator('.task-map-marker').count()).resolves.toBe(0);
    await page.getByRole('button', { name: 'Manual task selection' }).click();
    const trader = page.locator('.task-tree > details', {
      has: page.locator('summary', { hasText: 'Quartermaster Vell' }),
    });
    await trader.locator('> summary').click();
    await trader.locator('.task-level > summary', { hasText: 'LL unspecified' }).click();
    const toggle = page.locator(`.task-catalog-row[data-task-id="${TASK_ID}"] .task-state-button`);
    await expect(toggle.textContent()).resolves.toBe('Enable');
    await toggle.click();
    await expect(toggle.getAttribute('aria-pressed')).resolves.toBe('true');
    await expect(toggle.textContent()).resolves.toBe('Disable');

    const activeRow = group(page, 'Active tasks').locator(`.task-row[data-task-id="${TASK_ID}"]`);
    await activeRow.waitFor();
    await page.waitForSelector('.task-map-marker');
    expect(await page.locator('.task-map-marker').count()).toBeGreaterThan(0);
    // Picked from the panel, the task's card shows the objective of its first marker.
    await activeRow.locator('.task-main').click();
    await expect(page.locator('.selection-card .task-objective-detail').textContent()).resolves.toBe('OBJ-1');
    await screenshot(page, 'tasks-active');

    await activeRow.getByRole('button', { name: 'Hold' }).click();
    const pendingRow = group(page, 'Pending tasks').locator(`.task-row[data-task-id="${TASK_ID}"]`);
    await pendingRow.waitFor();
    await expect(activeRow.count()).resolves.toBe(0);
    await page.waitForSelector('.task-map-marker', { state: 'detached' });

    await page.reload({ waitUntil: 'domcontentloaded' });
    await page.waitForSelector('.map-view-leaflet.leaflet-container');
    const stored = JSON.parse(
      (await page.evaluate((key) => localStorage.getItem(key), NATIVE_LOCAL_STATE_KEY)) ?? 'null',
    );
    expect(stored.manualTaskRecords).toEqual([
      {
        taskId: TASK_ID,
        generationId: 'local-manual',
        source: { logs: false, manual: true },
        logsLifecycle: null,
        userOverride: 'hold',
        lifecycle: 'hold',
      },
    ]);
    await group(page, 'Pending tasks').locator(`.task-row[data-task-id="${TASK_ID}"]`).waitFor();
    await expect(page.locator('.task-map-marker').count()).resolves.toBe(0);
    await screenshot(page, 'tasks-pending-after-reload');
    expect(errors).toEqual([]);
    await context.close();
  });
});
