// A stand-in for the desktop shell's command bridge in browser tests: every scanner request of
// the page runs the real built brannock, one process per request as the shell does. Only the
// two requests that need the Windows desktop itself (folder discovery in the registry and the
// folder dialog) are answered here, with the test's own folders.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import desktopContract from '../src/platform/desktopContract.json';
import { preferencesStorageKey, type Language } from '../src/preferences/preferences';
import { copyFor } from '../src/text/copy';
import { buildDir, openApp, type OpenedApp } from './support';

export const brannockPath = join(buildDir, 'native', 'brannock', 'brannock');

export interface ScannerBridgeFolders {
  screenshots?: string[];
  logs?: string[];
}

export interface ScannerBridge {
  /** Every request the page sent, in order. */
  readonly requests: Record<string, unknown>[];
  /** Holds back the replies to one command, from now until the returned release is called. */
  hold(command: string): () => void;
  /** Ends the scanner processes still running (open folder waits). */
  stop(): void;
}

function runBrannock(request: Record<string, unknown>, running: Set<ChildProcess>): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const child = spawn(brannockPath, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    running.add(child);
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (chunk: string) => (stdout += chunk));
    child.stderr.setEncoding('utf8').on('data', (chunk: string) => (stderr += chunk));
    child.once('error', reject);
    // 'close', not 'exit': the process can end before its output has been read.
    child.once('close', (code, signal) => {
      running.delete(child);
      if (signal !== null) return reject(new Error(`brannock ended by ${signal}`));
      if (code !== 0) return reject(new Error(stderr.trim() || `brannock exited with ${code}`));
      try {
        resolve(JSON.parse(stdout));
      } catch (error) {
        reject(new Error(`invalid brannock response: ${String(error)}`));
      }
    });
    child.stdin.end(`${JSON.stringify(request)}\n`);
  });
}

/** Installs the bridge on a page before its first navigation. */
export async function installScannerBridge(page: Page, folders: ScannerBridgeFolders = {}): Promise<ScannerBridge> {
  if (!existsSync(brannockPath)) {
    throw new Error(`brannock missing at ${brannockPath}; build it first (cmake --build <dir> --target brannock)`);
  }
  const requests: Record<string, unknown>[] = [];
  const running = new Set<ChildProcess>();
  const held = new Map<string, Promise<void>>();
  let stopped = false;
  const answer = (request: Record<string, unknown>): Promise<unknown> => {
    if (request.command === 'discover-folders') {
      const paths = request.kind === 'logs' ? (folders.logs ?? []) : (folders.screenshots ?? []);
      return Promise.resolve({ ok: true, command: 'discover-folders', data: paths.map((path) => ({ path })) });
    }
    if (request.command === 'pick-folder') {
      return Promise.resolve({ ok: true, command: 'pick-folder', canceled: true, data: { folder: '' } });
    }
    return runBrannock(request, running);
  };
  await page.exposeFunction('__halvaneTestScanner', async (request: Record<string, unknown>) => {
    requests.push(request);
    if (stopped) throw new Error('scanner bridge stopped');
    const reply = await answer(request);
    await held.get(String(request.command));
    return reply;
  });
  await page.addInitScript((global) => {
    const host = window as unknown as Record<string, unknown>;
    host[global] = {
      invoke(command: string, args: { request?: unknown }) {
        if (command !== 'local_core_request') return Promise.reject(new Error(`unknown command ${command}`));
        return (host.__halvaneTestScanner as (request: unknown) => Promise<unknown>)(args.request);
      },
    };
  }, desktopContract.bridgeGlobal);
  return {
    requests,
    hold(command) {
      let release = () => {};
      held.set(command, new Promise<void>((resolve) => (release = resolve)));
      return () => {
        held.delete(command);
        release();
      };
    },
    stop() {
      stopped = true;
      for (const child of running) child.kill('SIGTERM');
      running.clear();
    },
  };
}

/**
 * A first start in the desktop window behind the scanner bridge, with some preferences already stored (the setup not
 * done), taken through the terms and the profile to the setup's integration page.
 */
export async function openDesktopIntegrationStep(
  browser: Browser,
  url: string,
  options: {
    viewport: { width: number; height: number };
    stored: { language: Language } & Record<string, unknown>;
    folders: ScannerBridgeFolders;
  },
): Promise<OpenedApp & { bridge: ScannerBridge }> {
  let bridge: ScannerBridge | undefined;
  const opened = await openApp(browser, url, {
    viewport: options.viewport,
    preferences: null,
    ready: '.setup-modal',
    before: async (page) => {
      bridge = await installScannerBridge(page, options.folders);
      await page.addInitScript(({ key, value }) => localStorage.setItem(key, value), {
        key: preferencesStorageKey,
        value: JSON.stringify(options.stored),
      });
    },
  });
  const copy = copyFor(options.stored.language);
  const wizard = opened.page.locator('.setup-modal');
  await wizard.getByRole('checkbox').check();
  await wizard.getByRole('button', { name: copy.next }).click();
  await wizard.getByRole('button', { name: copy.next }).click();
  await opened.page.locator('.setup-modal.is-integrations .folder-field').nth(1).waitFor();
  return { ...opened, bridge: bridge! };
}
