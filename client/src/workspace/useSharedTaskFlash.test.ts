import { renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useSharedTaskFlash } from './useSharedTaskFlash';

describe('arrival flash of shared tasks', () => {
  it('flashes each newly shared task once, skipping one already flashing and repeated renders', () => {
    const flash = vi.fn();
    const hook = renderHook(({ ids, attention }: { ids: readonly string[]; attention: ReadonlySet<string> }) => useSharedTaskFlash(ids, attention, flash), {
      initialProps: { ids: [] as readonly string[], attention: new Set<string>() as ReadonlySet<string> },
    });
    const arrived = ['t1', 't2'];
    hook.rerender({ ids: arrived, attention: new Set(['t2']) });
    expect(flash.mock.calls).toEqual([['t1']]);
    hook.rerender({ ids: arrived, attention: new Set(['t1']) });
    expect(flash).toHaveBeenCalledTimes(1);
  });
});
