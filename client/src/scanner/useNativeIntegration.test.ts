import { act, renderHook } from '@testing-library/react';
import { useRef, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import type { DataIndex } from '../data/types';
import { desktopBridgeGlobal } from '../platform/desktopBridge';
import { defaultPreferences, type LocalPreferences } from '../preferences/preferences';
import type { Platform } from '../platform/platform';
import { defaultNativeLocalState, type NativeLocalState } from './nativeLocalState';
import { useNativeIntegration } from './useNativeIntegration';

type Host = Record<string, unknown>;
type Request = Record<string, unknown>;

interface Deferred {
  readonly request: Request;
  resolve(data: unknown): void;
  fail(error: string): void;
}

/** A fake scanner whose every request stays open until the test answers it. */
function installShell() {
  const open: Deferred[] = [];
  const sent: Request[] = [];
  (window as unknown as Host)[desktopBridgeGlobal] = {
    invoke: (_command: string, args: { request: Request }) =>
      new Promise((resolve) => {
        sent.push(args.request);
        open.push({
          request: args.request,
          resolve: (data) => resolve({ ok: true, data }),
          fail: (error) => resolve({ ok: false, error }),
        });
      }),
  };
  const take = (command: string, kind?: string): Deferred => {
    const index = open.findIndex(
      (entry) => entry.request.command === command && (kind === undefined || entry.request.kind === kind),
    );
    if (index < 0)
      throw new Error(
        `no open ${command} ${kind ?? ''}; open: ${open.map((entry) => entry.request.command).join(', ')}`,
      );
    return open.splice(index, 1)[0];
  };
  const count = (command: string) => sent.filter((request) => request.command === command).length;
  return { open, sent, take, count };
}

// Lets answered requests and the 0-ms retry sleeps run their course.
const flush = () =>
  act(async () => {
    for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setTimeout(resolve, 1));
  });

const mounted: { unmount(): void }[] = [];

const index = { tasks: [{ taskId: 'aaaaaaaaaaaaaaaaaaaaaaa1', modes: ['pvp'] }] } as unknown as DataIndex;
const timeout = { changed: false, relativePaths: [], rescanRequired: false };
const emptyScan = {
  checkpoints: ['c1'],
  context: { sessions: {} },
  profiles: [],
  generations: [],
  events: [],
  scannedFiles: 1,
  scannedBytes: 10,
};

function mount(
  initial: Partial<LocalPreferences>,
  platform: Platform = 'desktop',
  confirm?: (question: string) => boolean,
) {
  const flashes: string[] = [];
  const hook = renderHook(
    ({ platform: shownPlatform }: { platform: Platform }) => {
      const [preferences, setPreferences] = useState<LocalPreferences>({ ...defaultPreferences, ...initial });
      const latestPreferences = useRef(preferences);
      latestPreferences.current = preferences;
      const [nativeState, setNativeState] = useState<NativeLocalState>(defaultNativeLocalState);
      const latestNativeState = useRef(nativeState);
      const native = useNativeIntegration({
        platform: shownPlatform,
        screenshotFolder: preferences.screenshotFolder,
        logsFolder: preferences.logsFolder,
        logsLoopVersion: 0,
        latestPreferences,
        updatePreferences: (patch) => {
          latestPreferences.current = { ...latestPreferences.current, ...patch };
          setPreferences(latestPreferences.current);
        },
        latestNativeState,
        patchNativeState: (patch) => {
          latestNativeState.current = { ...latestNativeState.current, ...patch };
          setNativeState(latestNativeState.current);
        },
        flashTaskAttention: (taskId) => flashes.push(taskId),
        currentMapId: () => 'customs',
        currentIndex: () => index,
        currentMode: () => 'pvp',
        ownMemberId: () => 'local',
        confirm,
        sleep: () => new Promise((resolve) => setTimeout(resolve, 0)),
        now: () => Date.UTC(2026, 11, 16, 3, 0, 0),
      });
      return { native, nativeState, preferences };
    },
    { initialProps: { platform } },
  );
  mounted.push(hook);
  return { hook, flashes };
}

afterEach(() => {
  // Stopped loops must not send into the next test's shell.
  for (const hook of mounted.splice(0)) hook.unmount();
  delete (window as unknown as Host)[desktopBridgeGlobal];
});

describe('useNativeIntegration', () => {
  it('sends nothing in a browser', async () => {
    const shell = installShell();
    mount({ screenshotFolder: '/s', logsFolder: '/l' }, 'browser');
    await flush();
    expect(shell.sent).toEqual([]);
  });

  it('discovers both folder kinds at start, and reports a failure of either', async () => {
    const shell = installShell();
    const { hook } = mount({});
    await flush();
    act(() => shell.take('discover-folders', 'screenshots').resolve([{ path: '/shots' }]));
    act(() => shell.take('discover-folders', 'logs').resolve([{ path: '/logs' }]));
    await flush();
    expect(hook.result.current.native.discoveredFolders).toEqual({
      screenshots: [{ path: '/shots' }],
      logs: [{ path: '/logs' }],
    });

    hook.unmount();
    const second = mount({});
    await flush();
    act(() => shell.take('discover-folders', 'logs').fail('denied'));
    await flush();
    expect(second.hook.result.current.native.nativeFeedback).toBe('nativeFolderFailed');
    expect(second.hook.result.current.native.discoveredFolders).toEqual({ screenshots: [], logs: [] });
  });

  it('turns a screenshot scan into the own position and a watcher failure into feedback', async () => {
    const shell = installShell();
    const { hook } = mount({ screenshotFolder: ' /s ' });
    await flush();
    const wait = shell.take('wait-folder-change', 'screenshots');
    expect(wait.request).toEqual({
      command: 'wait-folder-change',
      kind: 'screenshots',
      folder: '/s',
      timeoutMs: 30000,
    });
    const scan = shell.take('scan-screenshots');
    expect(scan.request).toEqual({ command: 'scan-screenshots', folder: '/s', mapId: 'customs', baselineKey: '' });
    const position = {
      mapId: 'customs',
      coordinate: { x: 1, y: 2, z: 0 },
      direction: { x: 0, z: 1, yawDegrees: 0 },
      updatedAt: 'u',
      eventKey: 'e',
    };
    act(() => scan.resolve({ baselineKey: 'k1', recognizedCount: 2, position }));
    await flush();
    expect(hook.result.current.nativeState).toMatchObject({
      screenshotBaselineKey: 'k1',
      screenshotCount: 2,
      lastSelfPosition: position,
    });
    expect(hook.result.current.native.arrivalTimes).toEqual({ local: Date.UTC(2026, 11, 16, 3, 0, 0) });

    act(() => wait.fail('folder missing'));
    await flush();
    expect(hook.result.current.native.nativeFeedback).toBe('screenshotWatcherFailed');
    expect(shell.count('wait-folder-change')).toBe(1);
  });

  it('runs one log scan at a time and passes the reported paths to the next scan', async () => {
    const shell = installShell();
    const { hook, flashes } = mount({ logsFolder: '/l' });
    await flush();
    const wait = shell.take('wait-folder-change', 'logs');
    const scan = shell.take('scan-logs');
    expect(scan.request.logs).toEqual({
      folder: '/l',
      checkpoints: [],
      context: { sessions: {} },
      relativePaths: [],
      skipTaskFiles: false,
    });

    let ran = true;
    await act(async () => {
      ran = await hook.result.current.native.runLogsScan();
    });
    expect(ran).toBe(false);
    expect(shell.count('scan-logs')).toBe(1);

    act(() =>
      scan.resolve({
        ...emptyScan,
        profiles: [{ candidateKey: 'p1:pvp', mode: 'pvp' }],
        events: [{ taskId: 'aaaaaaaaaaaaaaaaaaaaaaa1', status: 'started', candidateKey: 'p1:pvp', generationId: 'g' }],
      }),
    );
    await flush();
    expect(hook.result.current.nativeState.logsCheckpoints).toEqual(['c1']);
    expect(hook.result.current.nativeState.lastLogsResult).toEqual({
      scannedFiles: 1,
      scannedBytes: 10,
      scannedAt: '2026-12-16T03:00:00.000Z',
      taskEvents: 1,
    });
    expect(flashes).toEqual([]); // no Character chosen for the mode yet

    act(() => wait.resolve({ changed: true, relativePaths: ['a.log'], rescanRequired: false }));
    await flush();
    shell.take('wait-folder-change', 'logs');
    const next = shell.take('scan-logs');
    expect(next.request.logs).toMatchObject({ checkpoints: ['c1'], relativePaths: ['a.log'] });
  });

  it('drops a scan that was running when another logs folder was chosen, and starts over with a full scan', async () => {
    const shell = installShell();
    const { hook } = mount({ logsFolder: '/old' });
    await flush();
    const oldScan = shell.take('scan-logs');
    act(() => hook.result.current.native.applyFolderSelection('logs', ' /new '));
    await flush();
    expect(hook.result.current.preferences.logsFolder).toBe('/new');
    act(() => oldScan.resolve(emptyScan));
    await flush();
    expect(hook.result.current.nativeState.logsCheckpoints).toEqual([]);
    expect(hook.result.current.nativeState.lastLogsResult).toBeNull();
    const newScan = shell.take('scan-logs');
    expect(newScan.request.logs).toMatchObject({ folder: '/new', relativePaths: [] });
  });

  it('a failed logs wait ends the loop but the Update button still scans', async () => {
    const shell = installShell();
    const { hook } = mount({ logsFolder: '/l' });
    await flush();
    const wait = shell.take('wait-folder-change', 'logs');
    act(() => shell.take('scan-logs').resolve(emptyScan));
    act(() => wait.fail('gone'));
    await flush();
    expect(hook.result.current.native.nativeFeedback).toBe('logsScanFailed');
    expect(shell.count('wait-folder-change')).toBe(1);
    let pending: Promise<boolean> = Promise.resolve(false);
    act(() => {
      pending = hook.result.current.native.runLogsScan();
    });
    await flush();
    act(() => shell.take('scan-logs').resolve(emptyScan));
    await act(async () => {
      expect(await pending).toBe(true);
    });
    expect(hook.result.current.native.nativeFeedback).toBe('');
  });

  it('asks about exactly the previewed names, deletes them once confirmed and lets the next scan adopt a new baseline', async () => {
    const shell = installShell();
    const questions: string[] = [];
    const { hook } = mount({ screenshotFolder: '/s', language: 'en' }, 'desktop', (question) => {
      questions.push(question);
      return true;
    });
    await flush();
    act(() => shell.take('scan-screenshots').resolve({ baselineKey: 'k1', recognizedCount: 3 }));
    await flush();
    expect(hook.result.current.nativeState.screenshotBaselineKey).toBe('k1');

    act(() => void hook.result.current.native.cleanupScreenshots());
    expect(hook.result.current.native.cleanupRunning).toBe(true);
    // A second press while the clean-up runs sends nothing more.
    act(() => void hook.result.current.native.cleanupScreenshots());
    expect(shell.count('preview-screenshot-cleanup')).toBe(1);
    act(() =>
      shell
        .take('preview-screenshot-cleanup')
        .resolve({ count: 2, totalBytes: 2.5 * 1024 * 1024, names: ['a.png', 'b.png'] }),
    );
    await flush();
    expect(questions).toEqual([
      'Delete 2 EFT screenshots (2.5 MB)? Move any images you want to keep to another folder first.',
    ]);
    const deletion = shell.take('delete-screenshots');
    expect(deletion.request).toEqual({ command: 'delete-screenshots', folder: '/s', names: ['a.png', 'b.png'] });
    act(() => deletion.resolve({ failures: ['b.png'] }));
    await flush();
    expect(hook.result.current.native.cleanupRunning).toBe(false);
    expect(hook.result.current.native.nativeFeedback).toEqual({ deletionFailures: 1 });
    expect(hook.result.current.nativeState.screenshotBaselineKey).toBe('');
  });

  it.each([
    ['nothing to delete', { count: 0, totalBytes: 0, names: [] }, true, null, 'noScreenshotsToDelete', 0],
    ['a declined question', { count: 1, totalBytes: 5, names: ['a.png'] }, false, null, '', 1],
    [
      'a refused folder',
      { count: 1, totalBytes: 5, names: ['a.png'] },
      true,
      { failures: ['folder'] },
      'screenshotCleanupFailed',
      1,
    ],
    ['a full deletion', { count: 1, totalBytes: 5, names: ['a.png'] }, true, { failures: [] }, 'screenshotsDeleted', 1],
  ])('%s ends the clean-up with its feedback', async (_name, preview, answer, reply, feedback, asked) => {
    const shell = installShell();
    let questions = 0;
    const { hook } = mount({ screenshotFolder: '/s', language: 'ja' }, 'desktop', () => {
      questions += 1;
      return answer;
    });
    await flush();
    act(() => shell.take('scan-screenshots').resolve({ baselineKey: 'k1', recognizedCount: 1 }));
    act(() => void hook.result.current.native.cleanupScreenshots());
    act(() => shell.take('preview-screenshot-cleanup').resolve(preview));
    await flush();
    expect(questions).toBe(asked);
    if (reply !== null) {
      act(() => shell.take('delete-screenshots').resolve(reply));
      await flush();
    }
    expect(shell.count('delete-screenshots')).toBe(reply === null ? 0 : 1);
    expect(hook.result.current.native.cleanupRunning).toBe(false);
    expect(hook.result.current.native.nativeFeedback).toBe(feedback);
    expect(hook.result.current.nativeState.screenshotBaselineKey).toBe(feedback === 'screenshotsDeleted' ? '' : 'k1');
  });

  it('reports a log scan as running until its reply arrives', async () => {
    const shell = installShell();
    const { hook } = mount({ logsFolder: '/l' });
    await flush();
    expect(hook.result.current.native.logsScanning).toBe(true);
    act(() => shell.take('scan-logs').resolve(emptyScan));
    await flush();
    expect(hook.result.current.native.logsScanning).toBe(false);
  });

  it('after unmount the leftover wait and scan change nothing and no new request leaves', async () => {
    const shell = installShell();
    const { hook } = mount({ screenshotFolder: '/s', logsFolder: '/l' });
    await flush();
    hook.unmount();
    const before = shell.sent.length;
    for (const entry of shell.open.splice(0)) {
      if (entry.request.command === 'wait-folder-change') entry.resolve(timeout);
      else entry.resolve(entry.request.command === 'scan-logs' ? emptyScan : { baselineKey: 'k', recognizedCount: 1 });
    }
    await flush();
    expect(shell.sent.length).toBe(before);
  });
});
