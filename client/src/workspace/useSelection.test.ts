import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useSelection } from './useSelection';

describe('selection and armed tool', () => {
  it('arming and dropping a tool keeps the shared selection object, so its readers are not drawn again', () => {
    const hook = renderHook(() => useSelection());
    const before = hook.result.current.shared;
    act(() => hook.result.current.toggleTool('pin'));
    expect(hook.result.current.armedTool).toBe('pin');
    expect(hook.result.current.shared).toBe(before);
    act(() => hook.result.current.disarmTool());
    expect(hook.result.current.armedTool).toBeNull();
    expect(hook.result.current.shared).toBe(before);
  });

  it('a new selection gives a new shared object that holds it', () => {
    const hook = renderHook(() => useSelection());
    const before = hook.result.current.shared;
    act(() => hook.result.current.selectFromMap({ kind: 'spawn', id: 's1' }));
    expect(hook.result.current.shared).not.toBe(before);
    expect(hook.result.current.shared.selection).toEqual({ kind: 'spawn', id: 's1' });
    expect(hook.result.current.shared.selectionRef.current).toEqual({ kind: 'spawn', id: 's1' });
  });
});
