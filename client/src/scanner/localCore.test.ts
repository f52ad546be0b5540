import { afterEach, describe, expect, it, vi } from 'vitest';
import { desktopBridgeGlobal } from '../platform/desktopBridge';
import {
  folderSelectionPatch,
  configuredFolder,
  isAbortError,
  requestCleanupPreview,
  requestFolderChangeWait,
  requestFolderDiscovery,
  requestFolderPick,
  requestLocalCore,
  requestLogsScan,
  requestScreenshotDeletion,
  requestScreenshotScan,
} from './localCore';
import { defaultNativeLocalState } from './nativeLocalState';

type Host = Record<string, unknown>;

function installShell(reply: (request: Record<string, unknown>) => unknown) {
  const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => {
    expect(command).toBe('local_core_request');
    expect(Object.keys(args)).toEqual(['request']);
    return reply(args.request as Record<string, unknown>);
  });
  (window as unknown as Host)[desktopBridgeGlobal] = { invoke };
  return invoke;
}

afterEach(() => {
  delete (window as unknown as Host)[desktopBridgeGlobal];
});

const state = {
  ...defaultNativeLocalState,
  logsCheckpoints: [{ file: 'a.log', offset: 4 }],
  logsContext: { sessions: { s: 1 } },
};

const builders: [string, () => Promise<unknown>, Record<string, unknown>][] = [
  ['pick', () => requestFolderPick('logs'), { command: 'pick-folder', kind: 'logs', initialFolder: '' }],
  ['discover', () => requestFolderDiscovery('screenshots'), { command: 'discover-folders', kind: 'screenshots' }],
  [
    'screenshots',
    () => requestScreenshotScan('/s', 'customs', 'k1'),
    { command: 'scan-screenshots', folder: '/s', mapId: 'customs', baselineKey: 'k1' },
  ],
  [
    'logs',
    () => requestLogsScan('/l', state, ['x.log'], true),
    {
      command: 'scan-logs',
      logs: {
        folder: '/l',
        checkpoints: state.logsCheckpoints,
        context: state.logsContext,
        relativePaths: ['x.log'],
        skipTaskFiles: true,
      },
    },
  ],
  [
    'wait',
    () => requestFolderChangeWait('logs', '/l'),
    { command: 'wait-folder-change', kind: 'logs', folder: '/l', timeoutMs: 30000 },
  ],
  ['preview', () => requestCleanupPreview('/s'), { command: 'preview-screenshot-cleanup', folder: '/s' }],
  [
    'delete',
    () => requestScreenshotDeletion('/s', ['a.png']),
    { command: 'delete-screenshots', folder: '/s', names: ['a.png'] },
  ],
];

describe('request builders', () => {
  it.each(builders)('%s sends exactly its request', async (_name, call, expected) => {
    const invoke = installShell(() => ({ ok: true, data: {} }));
    await call();
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke.mock.calls[0][1].request).toStrictEqual(expected);
  });

  it.each(builders)('%s fails in a browser without sending anything', async (_name, call) => {
    await expect(call()).rejects.toThrow('Native EFT integration is available only in the Windows App');
  });

  it('reads the picked folder and the discovered candidates from the data', async () => {
    installShell((request) =>
      request.command === 'pick-folder'
        ? { ok: true, data: { folder: '/games/logs' } }
        : { ok: true, data: [{ path: '/a', source: 'x' }, { nopath: 1 }] },
    );
    expect(await requestFolderPick('logs', '/old')).toBe('/games/logs');
    expect(await requestFolderDiscovery('logs')).toEqual([{ path: '/a', source: 'x' }]);
  });
});

describe('requestLocalCore', () => {
  it.each([
    ['a failed reply with its own error', { ok: false, error: 'folder not found' }, 'folder not found'],
    ['a failed reply without error', { ok: false }, 'Native EFT integration failed'],
    ['a reply that is not an object', null, 'Native EFT integration failed'],
    ['ok that is not exactly true', { ok: 'yes', data: 1 }, 'Native EFT integration failed'],
  ])('rejects %s', async (_name, reply, message) => {
    installShell(() => reply);
    await expect(requestLocalCore({ command: 'x' })).rejects.toThrow(message);
  });

  it('turns a cancelled dialog into the abort error, whatever the error says', async () => {
    installShell(() => ({ ok: false, canceled: true, error: 'dialog closed' }));
    const error = await requestLocalCore({ command: 'pick-folder' }).catch((reason: unknown) => reason);
    expect(isAbortError(error)).toBe(true);
    expect((error as Error).message).toBe('Folder selection canceled');
  });

  it("passes the shell's own failure text through unchanged", async () => {
    installShell(() => {
      // eslint-disable-next-line @typescript-eslint/only-throw-error -- the shell's failure can be a bare string
      throw 'brannock did not start';
    });
    await expect(requestLocalCore({ command: 'x' })).rejects.toThrow(/^brannock did not start$/);
  });

  it('returns the data of a good reply', async () => {
    installShell(() => ({ ok: true, data: { changed: false, relativePaths: [], rescanRequired: false } }));
    expect(await requestFolderChangeWait('screenshots', '/s', 5)).toEqual({
      changed: false,
      relativePaths: [],
      rescanRequired: false,
    });
  });
});

describe('folder settings', () => {
  it('trims the choice and refuses an empty one', () => {
    expect(folderSelectionPatch('screenshots', '  /s  ')).toEqual({ screenshotFolder: '/s' });
    expect(folderSelectionPatch('logs', '/l')).toEqual({ logsFolder: '/l' });
    expect(() => folderSelectionPatch('logs', '   ')).toThrow('An explicit native folder selection is required');
    expect(configuredFolder('  ')).toBeUndefined();
    expect(configuredFolder(' /x ')).toBe('/x');
  });
});
