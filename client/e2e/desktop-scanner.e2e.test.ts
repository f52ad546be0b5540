// The desktop integration in the built app with the real scanner behind the shell's bridge, on
// temporary folders: the screenshot clean-up, the logs status block and the setup wizard's
// integration page.
import { cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { copyFor } from '../src/text/copy';
import { NATIVE_LOCAL_STATE_KEY } from '../src/scanner/nativeLocalState';
import type { Language } from '../src/preferences/preferences';
import { noCharacterNoticeText } from '../src/scanner/useIntegrationNotices';
import { installScannerBridge, type ScannerBridge, type ScannerBridgeFolders } from './scannerBridge';
import { openApp, repoRoot, screenshot, serveAppForFile } from './support';

const logFixture = join(repoRoot, 'native', 'brannock', 'testdata', 'logs', 'session_tree');
const SHOTS = [
  '2024-05-01[20-15]_100, 1.5, 40_0, 0, 0, 1_12.34 (0).png',
  '2024-05-01[20-16]_110, 1.5, 42_0, 0, 0, 1_12.34 (0).png',
  '2024-05-01[20-17]_120, 1.5, 44_0, 0, 0, 1_12.34 (0).png',
];
const LATE_SHOT = '2024-05-01[20-18]_130, 1.5, 46_0, 0, 0, 1_12.34 (0).png';
const KEPT = ['holiday.png', 'notes.txt'];

const app = serveAppForFile();
let scratch: string;
const bridges: ScannerBridge[] = [];

beforeAll(() => {
  scratch = mkdtempSync(join(tmpdir(), 'halvane-desktop-scanner-'));
});

afterAll(() => {
  for (const bridge of bridges) bridge.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

function folder(name: string): string {
  const path = join(scratch, name);
  mkdirSync(path, { recursive: true });
  return path;
}

async function openDesktop(preferences: Record<string, unknown> | null, folders: ScannerBridgeFolders) {
  let bridge: ScannerBridge | undefined;
  const opened = await openApp(app.browser, app.url, {
    viewport: { width: 1400, height: 900 },
    preferences,
    before: async (page) => {
      bridge = await installScannerBridge(page, folders);
      bridges.push(bridge);
    },
  });
  return { ...opened, bridge: bridge! };
}

async function nativeState(page: Page): Promise<Record<string, unknown>> {
  return JSON.parse((await page.evaluate((key) => localStorage.getItem(key), NATIVE_LOCAL_STATE_KEY)) ?? '{}');
}

async function openIntegrationTab(page: Page, language: Language) {
  const copy = copyFor(language);
  await page.getByRole('button', { name: copy.settings, exact: true }).click();
  await page.getByRole('tab', { name: copy.pcEft }).click();
}

describe('screenshot clean-up with the real scanner', () => {
  it.each(['en', 'ja'] as const)(
    'deletes exactly the previewed screenshots and leaves the rest (%s)',
    async (language) => {
      const copy = copyFor(language);
      const shots = folder(`shots-${language}`);
      for (const name of SHOTS) writeFileSync(join(shots, name), Buffer.alloc(350 * 1024, 1));
      for (const name of KEPT) writeFileSync(join(shots, name), 'keep');
      const { page, context, errors, bridge } = await openDesktop(
        { language, screenshotFolder: shots },
        { screenshots: [shots] },
      );

      await openIntegrationTab(page, language);
      await page.getByText(`${copy.screenshotCount}: 3`).waitFor();
      const before = await nativeState(page);
      expect(before.screenshotBaselineKey).not.toBe('');
      const deleteButton = page
        .locator('.settings-modal')
        .getByRole('button', { name: copy.screenshotDelete, exact: true });
      const question =
        language === 'en'
          ? 'Delete 3 EFT screenshots (1.0 MB)? Move any images you want to keep to another folder first.'
          : 'EFT形式のScreenshot 3件（1.0 MB）を削除します。残したい画像は別folderへ移動してください。';

      // Declined in the system's confirmation dialog: nothing is deleted and nothing is said.
      // The dialog comes after the preview, once the click is done; each answer is given from its handler.
      const asked: string[][] = [];
      page.once('dialog', (dialog) => {
        asked.push([dialog.type(), dialog.message()]);
        void dialog.dismiss();
      });
      await deleteButton.click();
      await expect.poll(() => asked).toEqual([['confirm', question]]);
      await expect.poll(() => deleteButton.isEnabled()).toBe(true);
      expect(bridge.requests.filter((request) => request.command === 'delete-screenshots')).toEqual([]);
      expect(readdirSync(shots).sort()).toEqual([...SHOTS, ...KEPT].sort());

      // The feedback line says so until the screenshot loop's next scan clears it. That scan follows
      // the deletion at once and its reply can land before the page draws, so its replies wait
      // until the line has been seen.
      const deletedText = language === 'en' ? 'Screenshots deleted' : 'Screenshotを削除しました';
      const releaseScans = bridge.hold('scan-screenshots');
      page.once('dialog', (dialog) => {
        asked.push([dialog.type(), dialog.message()]);
        // A screenshot taken after the preview was not named to the user, so it stays.
        writeFileSync(join(shots, LATE_SHOT), Buffer.alloc(1024, 1));
        void dialog.accept();
      });
      await deleteButton.click();
      await expect
        .poll(() => asked)
        .toEqual([
          ['confirm', question],
          ['confirm', question],
        ]);
      await page.locator('.settings-modal').getByText(deletedText, { exact: true }).waitFor();
      await screenshot(page, `desktop-cleanup-result-${language}`);
      releaseScans();

      expect(readdirSync(shots).sort()).toEqual([LATE_SHOT, ...KEPT].sort());
      const deletions = bridge.requests.filter((request) => request.command === 'delete-screenshots');
      expect(deletions).toEqual([{ command: 'delete-screenshots', folder: shots, names: SHOTS }]);
      // The loop sees the deletions and rescans; the baseline then names what is left.
      await page.waitForFunction(
        (key) => {
          const state = JSON.parse(localStorage.getItem(key) ?? '{}');
          return (
            state.screenshotCount === 1 &&
            typeof state.screenshotBaselineKey === 'string' &&
            state.screenshotBaselineKey !== ''
          );
        },
        NATIVE_LOCAL_STATE_KEY,
        { timeout: 20_000 },
      );
      expect(errors).toEqual([]);
      await context.close();
    },
  );
});

describe('logs status block with the real scanner', () => {
  it.each(['en', 'ja'] as const)(
    'goes from never read to a result, follows new logs and reports a removed folder (%s)',
    async (language) => {
      const copy = copyFor(language);
      const logs = folder(`logs-${language}`);
      const { page, context, errors } = await openDesktop({ language, logsFolder: '' }, { logs: [logs] });
      const block = page.locator('.logs-status');
      await page.getByRole('button', { name: copy.logsUpdate, exact: true }).click();
      await block.waitFor();
      expect(await block.getAttribute('data-logs-status')).toBe('not-configured');
      expect(await block.locator('.logs-status-summary').count()).toBe(0);

      // A log appears and the folder is chosen among the detected ones.
      cpSync(logFixture, logs, { recursive: true });
      await openIntegrationTab(page, language);
      await page.getByLabel(`${copy.logsFolder}: ${copy.folderDetected}`).selectOption(logs);
      await page.locator('.settings-modal').getByRole('button', { name: copy.close, exact: true }).click();
      await page.locator('.logs-status[data-logs-status="scanned"]').waitFor({ timeout: 20_000 });
      const files = language === 'en' ? '7 files' : '7 ファイル';
      const summary = block.locator('.logs-status-summary');
      expect(await summary.textContent()).toMatch(new RegExp(`^${files} · 2 KB · ${copy.taskEvents} \\d+$`));
      expect(await block.locator('.logs-status-time').textContent()).toMatch(
        language === 'en' ? /^Last read: \d\d\/\d\d\/\d{4}/ : /^最終読み取り: \d{4}\/\d\d\/\d\d/,
      );
      await screenshot(page, `desktop-logs-block-${language}`);

      // The watch loop picks up a new session log by itself.
      const first = await summary.textContent();
      const session = join(logs, 'log_2024.05.03_10-00-00');
      mkdirSync(session);
      writeFileSync(
        join(session, 'application_000.log'),
        '2024-05-03 10:00:00.000|0.0.0.0|Info|application|Application started\n'.repeat(40),
      );
      await page.waitForFunction(
        ({ before }) => {
          const line = document.querySelector('.logs-status-summary')?.textContent;
          return (
            document.querySelector('.logs-status')?.getAttribute('data-logs-status') === 'scanned' && line !== before
          );
        },
        { before: first },
        { timeout: 40_000 },
      );

      // With the folder gone the loop stops and the block says so.
      rmSync(logs, { recursive: true, force: true });
      await page.locator('.logs-status[data-logs-status="failed"]').waitFor({ timeout: 40_000 });
      expect(await block.locator('.logs-status-error').textContent()).toBe(copy.logsScanFailed);
      await screenshot(page, `desktop-logs-block-failed-${language}`);
      expect(errors).toEqual([]);
      await context.close();
    },
  );
});

describe('setup wizard on the desktop with the real scanner', () => {
  it.each(['en', 'ja'] as const)('lists the Characters of a log and stores the choice (%s)', async (language) => {
    const copy = copyFor(language);
    const logs = folder(`setup-logs-${language}`);
    cpSync(logFixture, logs, { recursive: true });
    const shots = folder(`setup-shots-${language}`);
    const { page, context, errors } = await openDesktop(
      { language, setupCompleted: false, termsAccepted: false, termsVersion: '', displayName: '' },
      { logs: [logs], screenshots: [shots] },
    );
    const wizard = page.locator('.setup-modal');
    await wizard.waitFor();
    await screenshot(page, `desktop-setup-1-${language}`);
    await wizard.getByRole('checkbox').check();
    await wizard.getByRole('button', { name: copy.next }).click();

    await wizard.getByLabel(copy.displayName).fill('Tester');
    await wizard.getByLabel(copy.setupMode).selectOption('pvp');
    await screenshot(page, `desktop-setup-2-${language}`);
    await wizard.getByRole('button', { name: copy.next }).click();

    await page.locator('.setup-modal.is-integrations').waitFor();
    // Both pictures are packaged files that load.
    const pictures = wizard.locator('.setup-pictures img');
    expect(await pictures.count()).toBe(2);
    await page.waitForFunction(() =>
      Array.from(document.querySelectorAll<HTMLImageElement>('.setup-pictures img')).every(
        (img) => img.complete && img.naturalWidth === 480,
      ),
    );
    expect(await pictures.evaluateAll((imgs) => imgs.map((img) => (img as HTMLImageElement).src))).toEqual([
      expect.stringMatching(/\/assets\/setup-position-[\w-]+\.png$/),
      expect.stringMatching(/\/assets\/setup-task-[\w-]+\.png$/),
    ]);
    await screenshot(page, `desktop-setup-3-${language}`);

    await wizard.getByLabel(`${copy.logsOptional}: ${copy.folderDetected}`).selectOption(logs);
    const pve = wizard.getByLabel(language === 'en' ? 'PvE Character' : 'PvE キャラクター');
    const pvp = wizard.getByLabel(language === 'en' ? 'PvP Character' : 'PvP キャラクター');
    const ending = (tail: string) => (language === 'en' ? `ID ending ${tail}` : `ID末尾 ${tail}`);
    await page.waitForFunction(
      (text) =>
        Array.from(document.querySelectorAll('.setup-modal option')).some((option) =>
          option.textContent?.endsWith(text),
        ),
      ending('8293'),
      { timeout: 20_000 },
    );
    expect((await pve.locator('option').allTextContents()).slice(1)).toEqual([
      expect.stringMatching(new RegExp(` · ${ending('8293')}$`)),
    ]);
    expect((await pvp.locator('option').allTextContents()).slice(1)).toEqual([
      expect.stringMatching(new RegExp(` · ${ending('ff66')}$`)),
    ]);
    await pve.selectOption('6207884e3781a1dda49a7e22:pve');
    expect((await nativeState(page)).selectedProfilesByMode).toMatchObject({ pve: '6207884e3781a1dda49a7e22:pve' });
    await pve.scrollIntoViewIfNeeded();
    await screenshot(page, `desktop-setup-3-characters-${language}`);

    // Started in PvP without a PvP Character: the chat reminds the player once.
    await wizard.getByRole('button', { name: copy.startLocal }).click();
    await wizard.waitFor({ state: 'detached' });
    await page.getByText(noCharacterNoticeText(language)).waitFor();
    expect(await page.getByText(noCharacterNoticeText(language)).count()).toBe(1);
    expect(existsSync(logs)).toBe(true);
    expect(errors).toEqual([]);
    await context.close();
  });
});
