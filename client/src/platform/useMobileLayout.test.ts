import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mobileLayoutQuery, useMobileLayout } from './useMobileLayout';

type Listener = (event: MediaQueryListEvent) => void;

let matches = false;
let listeners: Listener[] = [];
let viewport: EventTarget & { height: number; offsetTop: number; scale: number };
const style = () => document.documentElement.style;

beforeEach(() => {
  matches = true;
  listeners = [];
  vi.stubGlobal('matchMedia', (query: string) => ({
    media: query,
    get matches() {
      return query === mobileLayoutQuery && matches;
    },
    addEventListener: (_: string, listener: Listener) => listeners.push(listener),
    removeEventListener: (_: string, listener: Listener) => (listeners = listeners.filter((l) => l !== listener)),
  }));
  viewport = Object.assign(new EventTarget(), { height: 600, offsetTop: 0, scale: 1 });
  Object.defineProperty(window, 'visualViewport', { configurable: true, value: viewport });
  // fake timers drive the animation frames too
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  document.documentElement.removeAttribute('style');
});

const change = (next: boolean) => {
  matches = next;
  act(() => listeners.forEach((listener) => listener({ matches: next } as MediaQueryListEvent)));
};

describe('useMobileLayout', () => {
  it('is off when disabled, as in the desktop window, whatever the query says', () => {
    const { result } = renderHook(() => useMobileLayout(false));
    expect(result.current).toBe(false);
    expect(style().getPropertyValue('--mobile-height')).toBe('');
  });

  it('publishes the viewport box, follows scrolling within a frame, and keeps it while zoomed', () => {
    const { result } = renderHook(() => useMobileLayout());
    expect(result.current).toBe(true);
    expect(style().getPropertyValue('--mobile-height')).toBe('600px');
    viewport.height = 400;
    viewport.offsetTop = 120;
    viewport.dispatchEvent(new Event('scroll'));
    act(() => {
      vi.advanceTimersByTime(20);
    });
    expect(style().getPropertyValue('--mobile-height')).toBe('400px');
    expect(style().getPropertyValue('--mobile-top')).toBe('120px');
    viewport.scale = 2;
    viewport.height = 200;
    viewport.dispatchEvent(new Event('resize'));
    act(() => {
      vi.advanceTimersByTime(20);
    });
    expect(style().getPropertyValue('--mobile-height')).toBe('400px');
  });

  it('turning off removes both properties', () => {
    const { result } = renderHook(() => useMobileLayout());
    change(false);
    expect(result.current).toBe(false);
    expect(style().getPropertyValue('--mobile-height')).toBe('');
    expect(style().getPropertyValue('--mobile-top')).toBe('');
  });
});
