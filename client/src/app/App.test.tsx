import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeAudioContext } from '../test/fakeAudio';
import { panelLayoutStorageKey } from '../preferences/panelLayout';
import { browserProfile, desktopProfile } from '../platform/platform';
import { currentTermsVersion, defaultPreferences, preferencesStorageKey } from '../preferences/preferences';
import { App } from './App';
import { applyPreferencesPatch, usePreferences } from '../preferences/usePreferences';

const win = window as unknown as Record<string, unknown>;
const storedPreferences = () => JSON.parse(localStorage.getItem(preferencesStorageKey) ?? 'null');
const storePreferences = (patch: Record<string, unknown>) =>
  localStorage.setItem(
    preferencesStorageKey,
    JSON.stringify({ clientId: 'client-test', modePreferenceVersion: 1, ...patch }),
  );

function setWidth(width: number) {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
}

beforeEach(() => setWidth(1400));
afterEach(() => {
  cleanup();
  document.documentElement.removeAttribute('style');
});

// Each case renders the whole application with its map; a loaded 2-core machine needs the time.
describe('App shell', { timeout: 30_000 }, () => {
  it('marks the platform and renders the Japanese texts by default', () => {
    const { container } = render(<App capabilities={browserProfile} />);
    const root = container.querySelector('.local-app')!;
    expect(root.getAttribute('data-platform')).toBe('browser');
    expect(root.getAttribute('data-armed-tool')).toBe('none');
    expect(screen.getByText('左クリックで選択 / 右ドラッグでマップ移動')).toBeTruthy();
    expect(storedPreferences().clientId).toMatch(/^client-/);
  });

  it('renders from the English table when the stored language is en, and offers no Windows app on the desktop', () => {
    storePreferences({ language: 'en', color: '#123abc' });
    const { container } = render(<App capabilities={desktopProfile} />);
    expect(screen.getByText('Left click to select / right-drag to move')).toBeTruthy();
    expect(screen.getByLabelText('Settings')).toBeTruthy();
    expect(container.querySelector('.windows-app-button')).toBeNull();
    expect((container.querySelector('.local-app') as HTMLElement).style.getPropertyValue('--user-color')).toBe(
      '#123abc',
    );
  });

  it('stores a mode change through the normalising store', () => {
    storePreferences({ seVolume: 7 });
    render(<App capabilities={browserProfile} />);
    fireEvent.change(screen.getByLabelText('モード'), { target: { value: 'pve' } });
    expect(storedPreferences()).toMatchObject({ defaultMode: 'pve', seVolume: 1, clientId: 'client-test' });
  });

  it('offers the maps of the index in force and stores the chosen one', () => {
    storePreferences({ selectedMapId: 'no-such-map' });
    render(<App capabilities={browserProfile} />);
    const select = screen.getByRole<HTMLSelectElement>('combobox', { name: 'マップ' });
    expect(select.options).toHaveLength(13);
    expect(select.value).not.toBe('no-such-map');
    fireEvent.change(select, { target: { value: 'woods' } });
    expect(storedPreferences().selectedMapId).toBe('woods');
    expect(select.value).toBe('woods');
  });

  it('sets the text scale on the document element and removes it at unmount', () => {
    storePreferences({ uiTextSizePercent: 124 });
    const view = render(<App capabilities={browserProfile} />);
    const style = document.documentElement.style;
    expect(style.getPropertyValue('--ui-text-request')).toBe('1.2');
    expect(style.getPropertyValue('--ui-text-scale')).toBe('var(--ui-text-request, 1)');
    view.unmount();
    expect(style.getPropertyValue('--ui-text-request')).toBe('');
  });
});

describe('App panels', { timeout: 30_000 }, () => {
  it('fits the stored layout at start and again on resize, saving each change', () => {
    localStorage.setItem(
      panelLayoutStorageKey,
      JSON.stringify({ leftWidth: 300, rightWidth: 360, leftOpen: true, rightOpen: true }),
    );
    setWidth(699);
    const { container } = render(<App capabilities={browserProfile} />);
    expect(container.querySelector('.right-panel')).toBeNull();
    expect(JSON.parse(localStorage.getItem(panelLayoutStorageKey)!).rightOpen).toBe(false);
    act(() => {
      setWidth(250);
      window.dispatchEvent(new Event('resize'));
    });
    expect(container.querySelector('.left-panel')).toBeNull();
    expect(container.querySelector<HTMLButtonElement>('.panel-toggle-left')!.disabled).toBe(true);
    expect(container.querySelector<HTMLButtonElement>('.panel-toggle-right')!.disabled).toBe(true);
  });

  it('opening the left panel at 650 closes the right one', () => {
    localStorage.setItem(panelLayoutStorageKey, JSON.stringify({ leftOpen: false, rightOpen: true }));
    setWidth(650);
    const { container } = render(<App capabilities={browserProfile} />);
    fireEvent.click(container.querySelector('.panel-toggle-left')!);
    expect(container.querySelector('.left-panel')).not.toBeNull();
    expect(container.querySelector('.right-panel')).toBeNull();
  });

  it('limits a drag of the left edge to 480 and closes the right panel once they collide', () => {
    setWidth(850);
    const { container } = render(<App capabilities={browserProfile} />);
    const handle = container.querySelector('.panel-resize-left')!;
    fireEvent.pointerDown(handle, { clientX: 300, pointerId: 1 });
    expect(handle.classList.contains('is-dragging')).toBe(true);
    fireEvent.pointerMove(handle, { clientX: 600, pointerId: 1 });
    fireEvent.pointerUp(handle, { pointerId: 1 });
    const main = container.querySelector<HTMLElement>('.halvane-layout')!;
    expect(main.style.getPropertyValue('--left-panel-width')).toBe('480px');
    expect(container.querySelector('.right-panel')).toBeNull();
    expect(JSON.parse(localStorage.getItem(panelLayoutStorageKey)!)).toEqual({
      leftWidth: 480,
      rightWidth: 360,
      leftOpen: true,
      rightOpen: false,
    });
  });
});

describe('App keys and sounds', { timeout: 30_000 }, () => {
  beforeEach(() => {
    FakeAudioContext.reset();
    win.AudioContext = FakeAudioContext;
  });
  afterEach(() => {
    delete win.AudioContext;
  });

  it('Escape closes the Room menu, but not while typing in a field', () => {
    render(<App capabilities={browserProfile} />);
    fireEvent.click(screen.getByText('JOIN ROOM'));
    expect(screen.getByRole('menu')).toBeTruthy();
    fireEvent.keyDown(screen.getByLabelText('モード'), { key: 'Escape' });
    expect(screen.queryByRole('menu')).not.toBeNull();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('survives the strict-mode double mount: a gesture unlocks a live context, unmount closes it', () => {
    const view = render(
      <StrictMode>
        <App capabilities={browserProfile} />
      </StrictMode>,
    );
    fireEvent.pointerDown(window);
    expect(FakeAudioContext.instances).toHaveLength(1);
    expect(FakeAudioContext.instances[0].state).not.toBe('closed');
    view.unmount();
    expect(FakeAudioContext.instances[0].state).toBe('closed');
  });

  it('does not create an audio context on a gesture while sounds are off', () => {
    storePreferences({ seEnabled: false });
    render(<App capabilities={browserProfile} />);
    fireEvent.keyDown(window, { key: 'a' });
    expect(FakeAudioContext.instances).toHaveLength(0);
  });
});

describe('updatePreferences', () => {
  it('applies several patches of one event and stores the normalised record', () => {
    const { result } = renderHook(() => usePreferences());
    act(() => {
      result.current.updatePreferences({ displayName: 'x'.repeat(30) });
      result.current.updatePreferences({ pinLabelFont: 30 });
    });
    expect(result.current.preferences).toMatchObject({ displayName: 'x'.repeat(20), pinLabelFont: 24 });
    expect(storedPreferences()).toMatchObject({ displayName: 'x'.repeat(20), pinLabelFont: 24 });
  });

  it('never leaves setup completed without accepted terms', () => {
    const accepted = applyPreferencesPatch(defaultPreferences, {
      termsAccepted: true,
      termsVersion: currentTermsVersion,
      setupCompleted: true,
    });
    expect(accepted.setupCompleted).toBe(true);
    expect(applyPreferencesPatch(accepted, { termsAccepted: false, termsVersion: '' }).setupCompleted).toBe(false);
  });

  it('keeps the in-memory record when storage refuses to write', () => {
    const original = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new Error('quota exceeded');
    };
    try {
      const { result } = renderHook(() => usePreferences());
      act(() => result.current.updatePreferences({ language: 'en' }));
      expect(result.current.preferences.language).toBe('en');
    } finally {
      Storage.prototype.setItem = original;
    }
  });
});

describe('App map tools', { timeout: 30_000 }, () => {
  it('arms a tool from the tool bar, and Escape with nothing open disarms it', () => {
    storePreferences({ language: 'en' });
    const { container } = render(<App capabilities={browserProfile} />);
    const root = container.querySelector('.local-app')!;
    fireEvent.click(screen.getByRole('button', { name: 'Enemy' }));
    expect(root.getAttribute('data-armed-tool')).toBe('enemy');
    fireEvent.click(screen.getByRole('button', { name: 'Enemy' }));
    expect(root.getAttribute('data-armed-tool')).toBe('none');
    fireEvent.click(screen.getByRole('button', { name: 'Range delete' }));
    expect(root.getAttribute('data-armed-tool')).toBe('range-delete');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(root.getAttribute('data-armed-tool')).toBe('none');
  });

  it('every map control change disarms the tool', () => {
    storePreferences({ language: 'en', selectedMapId: 'customs' });
    const { container } = render(<App capabilities={browserProfile} />);
    const root = container.querySelector('.local-app')!;
    const changes = [
      () => fireEvent.click(screen.getByRole('button', { name: 'Spawn' })),
      () => fireEvent.change(screen.getByRole('slider', { name: 'Floor' }), { target: { value: '1' } }),
      () => fireEvent.click(screen.getByRole('button', { name: 'Illustration' })),
    ];
    for (const change of changes) {
      fireEvent.click(screen.getByRole('button', { name: 'Pen' }));
      expect(root.getAttribute('data-armed-tool')).toBe('pen');
      change();
      expect(root.getAttribute('data-armed-tool')).toBe('none');
    }
  });

  it('starts with undo and clear disabled in LOCAL mode', () => {
    storePreferences({ language: 'en' });
    render(<App capabilities={browserProfile} />);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Undo' }).disabled).toBe(true);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Clear my markers' }).disabled).toBe(true);
  });
});

describe('App mobile layout', { timeout: 30_000 }, () => {
  const touchScreen = () =>
    ({
      matches: true,
      media: '',
      addEventListener: () => {},
      removeEventListener: () => {},
    }) as unknown as MediaQueryList;

  afterEach(() => {
    delete win.matchMedia;
  });

  it('never turns on in the desktop window, even on a narrow touch screen', () => {
    win.matchMedia = touchScreen;
    const { container } = render(<App capabilities={desktopProfile} />);
    expect(container.querySelector('.local-app')!.hasAttribute('data-mobile')).toBe(false);
    expect(container.querySelector('.mobile-map-dock')).toBeNull();
  });

  it('in the browser it shows the dock, the drawers replace the panels, and arming a tool closes the drawer', () => {
    win.matchMedia = touchScreen;
    setWidth(800);
    storePreferences({ language: 'en' });
    const { container } = render(<App capabilities={browserProfile} />);
    expect(container.querySelector('.local-app')!.hasAttribute('data-mobile')).toBe(true);
    expect(container.querySelector('.right-panel')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Display' }));
    expect(container.querySelector('.right-panel')).not.toBeNull();
    expect(screen.getByRole('button', { name: '× Display' }).getAttribute('aria-expanded')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'Pen' }));
    expect(container.querySelector('.right-panel')).toBeNull();
    expect(screen.getByText('Pen · Drag on the map')).toBeTruthy();
    // the stored desktop layout is not touched by the drawers
    expect(localStorage.getItem(panelLayoutStorageKey)).toBeNull();
  });
});
