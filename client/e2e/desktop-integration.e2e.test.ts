// The desktop integration in the built app, with a fake scanner behind the shell's bridge:
// a screenshot scan puts the own marker on customs, a log scan switches a task on.
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import desktopContract from '../src/platform/desktopContract.json';
import { NATIVE_LOCAL_STATE_KEY } from '../src/scanner/nativeLocalState';
import { openApp, screenshot, serveAppForFile } from './support';

const TASK_ID = '781d67ef1a8cff8dfa2b95e5';

const app = serveAppForFile();

describe('desktop integration', () => {
  test('the fake scanner gives the own position and a started task', async () => {
    // The native state and the fake scanner behind the bridge, in place before the app starts.
    const fakeScanner = (page: Page) =>
      page.addInitScript(
        ({ nativeKey, taskId, bridgeGlobal }) => {
          localStorage.setItem(
            nativeKey,
            JSON.stringify({
              logsProfiles: [{ candidateKey: 'p1:pvp', mode: 'pvp', label: 'Main' }],
              selectedProfilesByMode: { pvp: 'p1:pvp' },
            }),
          );
          const sent: Record<string, unknown>[] = [];
          const waits = new Map<string, number>();
          (window as unknown as Record<string, unknown>).__HALVANE_SENT__ = sent;
          (window as unknown as Record<string, unknown>)[bridgeGlobal] = {
            invoke(command: string, args: { request: Record<string, unknown> }) {
              if (command !== 'local_core_request') return Promise.reject(new Error(`unknown command ${command}`));
              const request = args.request;
              sent.push(request);
              switch (request.command) {
                case 'discover-folders':
                  return Promise.resolve({
                    ok: true,
                    data: [{ path: request.kind === 'logs' ? '/games/logs' : '/games/shots' }],
                  });
                case 'scan-screenshots':
                  return Promise.resolve({
                    ok: true,
                    data: {
                      baselineKey: 'k1',
                      recognizedCount: 1,
                      position: {
                        mapId: request.mapId,
                        coordinate: { x: 50, y: 50, z: 0 },
                        direction: { x: 0, z: 1, yawDegrees: 0 },
                        updatedAt: '2026-12-16T03:00:00Z',
                        eventKey: 'k1',
                      },
                    },
                  });
                case 'scan-logs':
                  return Promise.resolve({
                    ok: true,
                    data: {
                      checkpoints: [{ file: 'application.log', offset: 120 }],
                      context: { sessions: {} },
                      profiles: [],
                      generations: [],
                      events: [{ taskId, status: 'started', candidateKey: 'p1:pvp', generationId: 'g1' }],
                      scannedFiles: 1,
                      scannedBytes: 120,
                    },
                  });
                case 'wait-folder-change': {
                  // The first wait per folder kind times out quickly; later ones stay open.
                  const kind = String(request.kind);
                  const count = (waits.get(kind) ?? 0) + 1;
                  waits.set(kind, count);
                  return new Promise((resolve) => {
                    if (count === 1)
                      setTimeout(
                        () => resolve({ ok: true, data: { changed: false, relativePaths: [], rescanRequired: false } }),
                        50,
                      );
                  });
                }
                default:
                  return Promise.resolve({ ok: false, error: 'unsupported' });
              }
            },
          };
        },
        {
          nativeKey: NATIVE_LOCAL_STATE_KEY,
          taskId: TASK_ID,
          bridgeGlobal: desktopContract.bridgeGlobal,
        },
      );
    const { context, page, errors } = await openApp(app.browser, app.url, {
      viewport: { width: 1400, height: 900 },
      preferences: { defaultMode: 'pvp', screenshotFolder: '/games/shots', logsFolder: '/games/logs' },
      before: fakeScanner,
      ready: '.map-view-leaflet.leaflet-container',
    });
    await page.waitForSelector('.self-position-marker');
    await page
      .locator('.task-subheading-button', { hasText: 'Active tasks' })
      .locator('xpath=following-sibling::div[1]')
      .locator(`.task-row[data-task-id="${TASK_ID}"]`)
      .waitFor();
    await page.waitForSelector('.task-map-marker');

    const stored = JSON.parse(
      (await page.evaluate((key) => localStorage.getItem(key), NATIVE_LOCAL_STATE_KEY)) ?? 'null',
    );
    expect(stored.lastSelfPosition).toMatchObject({ mapId: 'customs', eventKey: 'k1' });
    expect(stored.logsTaskRecordsByCandidate['p1:pvp']).toEqual([
      expect.objectContaining({ taskId: TASK_ID, lifecycle: 'active', source: { logs: true, manual: false } }),
    ]);
    expect(stored.lastLogsResult).toMatchObject({ scannedFiles: 1, taskEvents: 1 });
    // The first wait of each loop times out, so each loop scans a second time, the logs loop
    // with the checkpoints of the first scan.
    await page.waitForFunction(() => {
      const sent = (window as unknown as { __HALVANE_SENT__: { command: string }[] }).__HALVANE_SENT__;
      return (
        sent.filter((request) => request.command === 'scan-logs').length >= 2 &&
        sent.filter((request) => request.command === 'scan-screenshots').length >= 2
      );
    });
    const sent = (await page.evaluate(() => (window as unknown as Record<string, unknown>).__HALVANE_SENT__)) as Record<
      string,
      unknown
    >[];
    expect(sent.filter((request) => request.command === 'discover-folders')).toHaveLength(2);
    const logScans = sent.filter((request) => request.command === 'scan-logs') as { logs: Record<string, unknown> }[];
    expect(logScans[0].logs).toMatchObject({ folder: '/games/logs', checkpoints: [], relativePaths: [] });
    expect(logScans[1].logs).toMatchObject({
      checkpoints: [{ file: 'application.log', offset: 120 }],
      relativePaths: [],
    });
    const shotScans = sent.filter((request) => request.command === 'scan-screenshots');
    expect(shotScans[0]).toEqual({
      command: 'scan-screenshots',
      folder: '/games/shots',
      mapId: 'customs',
      baselineKey: '',
    });
    expect(shotScans[1]).toMatchObject({ baselineKey: 'k1' });
    await screenshot(page, 'desktop-integration');
    expect(errors).toEqual([]);
    await context.close();
  });
});
