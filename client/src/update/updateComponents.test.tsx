import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAppUpdateCheck, type AppUpdateCheck, type UpdateCheckSource } from './appUpdateCheck';
import { UpdateNotice } from './UpdateNotice';
import { WindowsAppDownload } from './WindowsAppDownload';
import { BrowserSetupReady } from './BrowserSetupReady';

afterEach(cleanup);

const flush = () =>
  act(async () => {
    await Promise.resolve();
    await Promise.resolve();
  });

describe('useAppUpdateCheck', () => {
  it('reports unconfigured after its one start check in this build', async () => {
    const { result } = renderHook(() => useAppUpdateCheck());
    expect(result.current).toMatchObject({
      kind: 'none',
      status: 'idle',
      checkedAt: null,
      configured: false,
      roomConnected: false,
    });
    await flush();
    expect(result.current.status).toBe('unconfigured');
  });

  it('keeps a known update when a later check fails', async () => {
    const manifest = { version: '0.2.0', protocolMajor: 4, releaseNotesUrl: 'https://d/r', downloadUrl: 'https://d/d' };
    let calls = 0;
    const source: UpdateCheckSource = {
      configured: true,
      check: () => {
        calls += 1;
        return calls === 1
          ? Promise.resolve({ status: 'checked', state: { kind: 'required', manifest }, checkedAt: 5 })
          : Promise.reject(new Error('offline'));
      },
    };
    const { result } = renderHook(() => useAppUpdateCheck(source));
    await flush();
    expect(result.current).toMatchObject({ kind: 'required', manifest, status: 'checked', checkedAt: 5 });
    act(() => result.current.checkNow());
    expect(result.current.status).toBe('checking');
    await flush();
    expect(result.current).toMatchObject({ kind: 'required', status: 'failed', checkedAt: 5 });
  });

  it('starts no check when unmounted before the first one runs', async () => {
    let calls = 0;
    const source: UpdateCheckSource = {
      configured: true,
      check: () => ((calls += 1), Promise.resolve({ status: 'failed' })),
    };
    const { unmount } = renderHook(() => useAppUpdateCheck(source));
    unmount();
    await flush();
    expect(calls).toBe(0);
  });
});

describe('UpdateNotice', () => {
  const state = (kind: AppUpdateCheck['kind']): AppUpdateCheck => ({
    kind,
    status: 'checked',
    checkedAt: 1,
    checkNow: () => {},
    configured: true,
    roomConnected: false,
    ...(kind === 'none'
      ? {}
      : {
          manifest: { version: '0.2.0', protocolMajor: 3, releaseNotesUrl: 'https://d/r', downloadUrl: 'https://d/d' },
        }),
  });

  it('shows nothing without an update, and the right header button otherwise', () => {
    const { container, rerender } = render(<UpdateNotice state={state('none')} language="ja" />);
    expect(container.innerHTML).toBe('');
    rerender(<UpdateNotice state={state('required')} language="ja" />);
    expect(screen.getByText('更新が必要です')).toBeTruthy();
    rerender(<UpdateNotice state={state('available')} language="en" />);
    fireEvent.click(screen.getByText('Update available'));
    fireEvent.click(screen.getByLabelText('Close'));
    expect(screen.queryByLabelText('Close')).toBeNull();
  });
});

describe('WindowsAppDownload', () => {
  it.each(['header', 'inline', 'setup'] as const)('renders nothing on the desktop as %s', (placement) => {
    const { container } = render(<WindowsAppDownload platform="desktop" language="ja" placement={placement} />);
    expect(container.innerHTML).toBe('');
  });

  it('closes on a press on the backdrop only, and keeps Escape from the page beneath', () => {
    const pageEscape = vi.fn();
    window.addEventListener('keydown', pageEscape);
    try {
      render(<WindowsAppDownload platform="browser" language="ja" placement="inline" />);
      fireEvent.click(screen.getByText('Windows版アプリのみ'));
      fireEvent.mouseDown(screen.getByRole('dialog'));
      expect(screen.getByRole('dialog')).toBeTruthy();
      fireEvent.mouseDown(document.querySelector('.windows-download-backdrop')!);
      expect(screen.queryByRole('dialog')).toBeNull();
      fireEvent.click(screen.getByText('Windows版アプリのみ'));
      fireEvent.keyDown(window, { key: 'Escape' });
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(pageEscape).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener('keydown', pageEscape);
    }
  });

  it('opens its dialog from the header button, says the installer is not ready yet, and closes on Escape', () => {
    render(<WindowsAppDownload platform="browser" language="en" />);
    const trigger = screen.getByLabelText('Windows app');
    fireEvent.click(trigger);
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe('The standalone download is being prepared.');
    expect(screen.getByText('Get it from Microsoft Store (recommended)').getAttribute('rel')).toBe(
      'noopener noreferrer',
    );
    const close = screen.getByLabelText('Close');
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(window, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(screen.getByText('Get it from Microsoft Store (recommended)'));
    fireEvent.keyDown(window, { key: 'Tab' });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it('keeps the heading outline without a skipped level, on the setup page and in the dialog', () => {
    const levels = () =>
      Array.from(document.querySelectorAll('h2, h3, h4'), (heading) => `${heading.tagName} ${heading.textContent}`);
    render(<BrowserSetupReady language="en" />);
    expect(levels()).toEqual([
      'H3 Plan together on the same map',
      'H3 Less manual input with the Windows app',
      'H4 Place task pins automatically',
      'H4 Quickly share your position and direction',
    ]);
    cleanup();
    render(<WindowsAppDownload platform="browser" language="en" placement="inline" />);
    fireEvent.click(screen.getByText('Windows app only'));
    expect(levels()).toEqual([
      'H2 Windows app',
      'H3 Place task pins automatically',
      'H3 Quickly share your position and direction',
    ]);
  });
});
