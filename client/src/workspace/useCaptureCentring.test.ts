import { renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useCaptureCentring } from './useCaptureCentring';

const at = (n: number, mapId = 'customs') => ({
  mapId,
  updatedAt: `2026-12-16T03:00:0${n}Z`,
  coordinate: { x: n * 10, y: n * 20, z: 1 },
});

function setup(start: Record<string, unknown> | null, centring = true) {
  const focusOn = vi.fn();
  const hook = renderHook(
    ({ position, mapId, on }: { position: Record<string, unknown> | null; mapId: string; on: boolean }) =>
      useCaptureCentring(position, mapId, on, focusOn),
    { initialProps: { position: start, mapId: 'customs', on: centring } },
  );
  return { focusOn, rerender: hook.rerender };
}

describe('centring on a new capture', () => {
  it('leaves the stored position alone at start and centres a new capture on this map', () => {
    const { focusOn, rerender } = setup(at(1));
    expect(focusOn).not.toHaveBeenCalled();
    rerender({ position: { ...at(1) }, mapId: 'customs', on: true });
    expect(focusOn).not.toHaveBeenCalled();
    rerender({ position: at(2), mapId: 'customs', on: true });
    expect(focusOn).toHaveBeenCalledWith({ x: 20, y: 40, z: 1 });
  });

  it('remembers a capture on another map without centring it, also after switching to that map', () => {
    const { focusOn, rerender } = setup(null);
    rerender({ position: at(2, 'woods'), mapId: 'customs', on: true });
    rerender({ position: at(2, 'woods'), mapId: 'woods', on: true });
    expect(focusOn).not.toHaveBeenCalled();
  });

  it('does not centre while centring is off, and does not catch up when it is switched on', () => {
    const { focusOn, rerender } = setup(null, false);
    rerender({ position: at(3), mapId: 'customs', on: false });
    rerender({ position: at(3), mapId: 'customs', on: true });
    expect(focusOn).not.toHaveBeenCalled();
  });
});
