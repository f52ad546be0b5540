import { renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useSharedTaskFlash } from './useSharedTaskFlash';

describe('arrival flash of shared tasks', () => {
  it('flashes each newly shared task once, skipping one already flashing and repeated renders', () => {
    const flash = vi.fn();
    const hook = renderHook(
      ({ ids, attention }: { ids: readonly string[]; attention: ReadonlySet<string> }) =>
        useSharedTaskFlash(ids, attention, flash),
      {
        initialProps: { ids: [] as readonly string[], attention: new Set<string>() },
      },
    );
    const arrived = ['t1', 't2'];
    hook.rerender({ ids: arrived, attention: new Set(['t2']) });
    expect(flash.mock.calls).toEqual([['t1']]);
    hook.rerender({ ids: arrived, attention: new Set(['t1']) });
    expect(flash).toHaveBeenCalledTimes(1);
  });

  it('shows the flash of newly shared tasks in the very render that brings them, then follows the flash', () => {
    const shown: ReadonlySet<string>[] = [];
    const hook = renderHook(
      ({ ids, attention }: { ids: readonly string[]; attention: ReadonlySet<string> }) => {
        const ids2 = useSharedTaskFlash(ids, attention, () => {});
        shown.push(ids2);
        return ids2;
      },
      { initialProps: { ids: [] as readonly string[], attention: new Set<string>() } },
    );
    shown.length = 0;
    const arrived = ['t1'];
    hook.rerender({ ids: arrived, attention: new Set<string>() });
    expect([...shown[0]]).toEqual(['t1']);
    // Once the flash is over, the arrival no longer counts.
    hook.rerender({ ids: arrived, attention: new Set<string>() });
    expect([...hook.result.current]).toEqual([]);
  });
});
