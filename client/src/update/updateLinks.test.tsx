import { act, cleanup, fireEvent, render, renderHook, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { desktopBridgeGlobal } from '../platform/desktopBridge';
import { AppUpdateSettings } from './AppUpdateSettings';
import { manifestUpdateCheck, useAppUpdateCheck, type AppUpdateCheck, type UpdateManifest } from './appUpdateCheck';
import { InAppUpdate } from './InAppUpdate';
import { createUpdateStore, type PreparedUpdate, type UpdatePort } from './inAppUpdateStore';
import { UpdateLinks } from './UpdateLinks';
import { UpdateNotice } from './UpdateNotice';
import { appVersion, updateOrigin } from './updateConfig';

const manifest: UpdateManifest = {
  version: '0.2.0',
  protocolMajor: 3,
  releaseNotesUrl: `${updateOrigin}/releases/0.2.0/`,
  downloadUrl: `${updateOrigin}/releases/0.2.0/Halvane-setup.exe`,
};
const outside: UpdateManifest = { ...manifest, downloadUrl: 'https://elsewhere.example/setup.exe' };

function check(overrides: Partial<AppUpdateCheck> = {}): AppUpdateCheck {
  return {
    kind: 'available',
    manifest,
    status: 'checked',
    checkedAt: Date.UTC(2026, 0, 2, 3, 4),
    checkNow: () => {},
    configured: true,
    roomConnected: false,
    ...overrides,
  };
}

function asDesktop() {
  (window as unknown as Record<string, unknown>)[desktopBridgeGlobal] = { invoke: vi.fn(), channel: vi.fn() };
}

afterEach(() => {
  cleanup();
  delete (window as unknown as Record<string, unknown>)[desktopBridgeGlobal];
  vi.restoreAllMocks();
});

describe('UpdateNotice', () => {
  it('unfolds into the links, marked with its kind', () => {
    const { container } = render(<UpdateNotice state={check({ kind: 'required' })} language="fr" />);
    expect(container.querySelector('.app-update-notice')?.getAttribute('data-update-kind')).toBe('required');
    const button = screen.getByRole('button', { name: 'Update required' });
    expect(button.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(button);
    const panel = screen.getByRole('region', { name: 'Update required' });
    expect(within(panel).getByText(`${appVersion} → 0.2.0`)).toBeTruthy();
    expect(
      within(panel).getByText('Update before connecting to a Room. The LOCAL map remains available.'),
    ).toBeTruthy();
    expect(within(panel).getByRole('button', { name: 'Release notes' })).toBeTruthy();
    expect(within(panel).getByRole('button', { name: 'Download' })).toBeTruthy();
  });
});

describe('UpdateLinks', () => {
  it('in the browser offers only accepted destinations and says the rest are not configured', () => {
    render(<UpdateLinks state={check({ manifest: outside })} language="en" />);
    expect(screen.getByRole('button', { name: 'Release notes' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Download' })).toBeNull();
    expect(screen.getByText('Release destinations are not configured.')).toBeTruthy();
  });

  it('on the desktop shows the in-app control in place of the download, and the same note', () => {
    asDesktop();
    render(<UpdateLinks state={check({ manifest: outside })} language="ja" />);
    expect(screen.getByRole('button', { name: '更新内容' })).toBeTruthy();
    expect(screen.getByRole('group', { name: 'アプリ内で更新' })).toBeTruthy();
    expect(screen.getByText('配布先は準備中です。')).toBeTruthy();
  });

  it('opens a release page in a new window, and reports a page that could not be opened until the next click', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    render(<UpdateLinks state={check()} language="en" />);
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    expect(open).toHaveBeenCalledWith(manifest.downloadUrl, '_blank', 'noopener,noreferrer');
    asDesktop();
    const bridge = (window as unknown as Record<string, { invoke: ReturnType<typeof vi.fn> }>)[desktopBridgeGlobal];
    bridge.invoke.mockRejectedValue('no handler');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Release notes' })));
    expect(bridge.invoke).toHaveBeenCalledWith('open_update_url', {
      url: manifest.releaseNotesUrl,
      kind: 'releaseNotes',
    });
    expect(screen.getByRole('status').textContent).toBe('The external browser could not be opened.');
  });
});

describe('AppUpdateSettings', () => {
  it('keeps the known update listed after a failed re-check', () => {
    render(<AppUpdateSettings update={check({ status: 'failed' })} language="en" />);
    expect(screen.getByRole('status').textContent).toBe(
      'Could not check. Check your connection and try again shortly.',
    );
    expect(screen.getByRole('button', { name: 'Release notes' })).toBeTruthy();
    expect(screen.getByText(/^Last checked: /)).toBeTruthy();
  });

  it.each<[Partial<AppUpdateCheck>, string | null]>([
    [{ configured: false, kind: 'none', status: 'unconfigured' }, 'The update channel is not configured.'],
    [{ kind: 'none', status: 'checked' }, "You're up to date."],
    [{ kind: 'required', status: 'checked' }, 'Update required.'],
    [{ status: 'checking' }, null],
  ])('status line for %o', (overrides, text) => {
    render(<AppUpdateSettings update={check(overrides)} language="en" />);
    expect(screen.queryByRole('status')?.textContent ?? null).toBe(text);
  });

  it('checks now from its button, disabled while checking or unconfigured', () => {
    const checkNow = vi.fn();
    const { rerender } = render(<AppUpdateSettings update={check({ checkNow })} language="ja" />);
    fireEvent.click(screen.getByRole('button', { name: 'アプリの最新版を確認' }));
    expect(checkNow).toHaveBeenCalledTimes(1);
    rerender(<AppUpdateSettings update={check({ checkNow, status: 'checking' })} language="ja" />);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: '確認中…' }).disabled).toBe(true);
    rerender(<AppUpdateSettings update={check({ checkNow, configured: false })} language="ja" />);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'アプリの最新版を確認' }).disabled).toBe(true);
  });
});

const prepared: PreparedUpdate = { version: '0.2.0', protocolMajor: 3, url: 'https://d/x', bytes: 1, sha256: 'a' };

function storeWith(answer: Promise<PreparedUpdate>) {
  const port = {
    prepare: vi.fn((_v: string, _p: number, progress: (v: unknown) => void) => (progress(37.5), answer)),
    cancel: vi.fn(() => Promise.reject(new Error('no-update'))),
    install: vi.fn((_version: string) => new Promise<void>(() => undefined)),
  } satisfies UpdatePort;
  return { port, store: createUpdateStore(port) };
}

describe('InAppUpdate', () => {
  it('downloads with progress, and a failed cancel shows the download failure', async () => {
    const { port, store } = storeWith(new Promise(() => undefined));
    render(<InAppUpdate manifest={manifest} language="en" roomConnected store={store} />);
    fireEvent.click(screen.getByRole('button', { name: 'Download update in the app' }));
    expect(screen.getByText('Downloading update 37%')).toBeTruthy();
    expect(screen.getByRole<HTMLProgressElement>('progressbar', { name: 'Update download' }).value).toBe(37);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Cancel download' })));
    expect(port.cancel).toHaveBeenCalledTimes(1);
    expect(
      screen.getByText(
        'Could not get the update. Check your connection and retry. Your current app remains available.',
      ),
    ).toBeTruthy();
  });

  it('inside a Room holds the install back with a hint', async () => {
    const { port, store } = storeWith(Promise.resolve(prepared));
    await store.prepare(manifest);
    render(<InAppUpdate manifest={manifest} language="en" roomConnected store={store} />);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Update and restart now' }).disabled).toBe(true);
    expect(
      screen.getByText('Leave the Room before applying the update. The downloaded file will be reused.'),
    ).toBeTruthy();
    expect(port.install).not.toHaveBeenCalled();
  });

  it('installs only after confirmation', async () => {
    const { port, store } = storeWith(Promise.resolve(prepared));
    await store.prepare(manifest);
    render(<InAppUpdate manifest={manifest} language="en" roomConnected={false} store={store} />);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(screen.getByRole('button', { name: 'Update and restart now' }));
    expect(port.install).not.toHaveBeenCalled();
    expect(store.getSnapshot().kind).toBe('ready');
    fireEvent.click(screen.getByRole('button', { name: 'Update and restart now' }));
    expect(confirm).toHaveBeenCalledTimes(2);
    expect(port.install).toHaveBeenCalledWith('0.2.0');
    expect(screen.getByText('Updating and restarting…')).toBeTruthy();
  });

  it('offers a new download when the prepared release is not the announced one', async () => {
    const { store } = storeWith(Promise.resolve(prepared));
    await store.prepare(manifest);
    render(
      <InAppUpdate manifest={{ ...manifest, version: '0.3.0' }} language="en" roomConnected={false} store={store} />,
    );
    expect(screen.getByRole('button', { name: 'Download update in the app' })).toBeTruthy();
  });
});

describe('useAppUpdateCheck over the manifest', () => {
  it('makes one request for two checks within 30 seconds; the second shows the first check time', async () => {
    const fetchOperation = vi.fn(() => Promise.resolve(Response.json({ ...manifest, protocolMajor: 4 })));
    const source = manifestUpdateCheck(`${updateOrigin}/update.json`, false, fetchOperation);
    const { result } = renderHook(() => useAppUpdateCheck(source));
    await vi.waitFor(() => expect(result.current.status).toBe('checked'));
    expect(result.current).toMatchObject({ kind: 'required', configured: true });
    const first = result.current.checkedAt;
    await act(async () => result.current.checkNow());
    expect(result.current.checkedAt).toBe(first);
    expect(fetchOperation).toHaveBeenCalledTimes(1);
  });

  it('is unconfigured for an unsafe manifest address', async () => {
    const source = manifestUpdateCheck('http://downloads.example/update.json', false, vi.fn());
    const { result } = renderHook(() => useAppUpdateCheck(source));
    expect(result.current.configured).toBe(false);
    await vi.waitFor(() => expect(result.current.status).toBe('unconfigured'));
  });
});
