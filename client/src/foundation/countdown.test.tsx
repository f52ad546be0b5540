import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { startCountdown, useCountdownSeconds } from './countdown';

describe('startCountdown', () => {
  afterEach(() => vi.useRealTimers());

  it('ticks 3, 2, 1, 0 at the moments the whole seconds drop, then stops', () => {
    vi.useFakeTimers({ now: 100_000 });
    const ticks: Array<[number, number]> = [];
    startCountdown(102_500, (seconds) => ticks.push([Date.now() - 100_000, seconds]));
    vi.advanceTimersByTime(5_000);
    expect(ticks).toEqual([
      [0, 3],
      [500, 2],
      [1500, 1],
      [2500, 0],
    ]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('calls back 0 once for a past deadline and schedules nothing', () => {
    vi.useFakeTimers({ now: 50_000 });
    const onTick = vi.fn();
    startCountdown(10_000, onTick);
    expect(onTick.mock.calls).toEqual([[0]]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('stops ticking when cancelled', () => {
    vi.useFakeTimers({ now: 0 });
    const onTick = vi.fn();
    const cancel = startCountdown(5_000, onTick);
    cancel();
    vi.advanceTimersByTime(10_000);
    expect(onTick.mock.calls).toEqual([[5]]);
  });

  it('restarts in the hook when the deadline changes and clears its timer at unmount', () => {
    vi.useFakeTimers({ now: 0 });
    const Show = ({ deadline }: { deadline: number }) => <span>{useCountdownSeconds(deadline)}</span>;
    const view = render(<Show deadline={3_000} />);
    expect(view.container.textContent).toBe('3');
    act(() => {
      vi.advanceTimersByTime(1_000);
    });
    expect(view.container.textContent).toBe('2');
    view.rerender(<Show deadline={60_000} />);
    expect(view.container.textContent).toBe('59');
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
