import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { manifestForMap } from '../data/manifests';
import { packagedIndex } from '../test/packagedIndex';
import { defaultPreferences, type LocalPreferences } from '../preferences/preferences';
import { newSoundQueue, type SoundHolders } from '../sounds/sounds';
import { RIPPLE_MS } from '../foundation/useRipples';
import { useMapWorkspace } from './useMapWorkspace';
import { useSelection } from './useSelection';
import { useWorkspaceView } from './useWorkspaceView';
import type { PreferencesPatch } from '../preferences/usePreferences';

const point = (x: number, y: number) => ({ x, y, z: 0 });

function setup() {
  let preferences: LocalPreferences = { ...defaultPreferences, selectedMapId: 'customs', seEnabled: false };
  const updatePreferences = vi.fn((patch: PreferencesPatch) => {
    preferences = { ...preferences, ...patch } as LocalPreferences;
  });
  const sounds: SoundHolders = {
    preferences: { current: preferences },
    queue: { current: newSoundQueue() },
    context: { current: null },
  };
  const hook = renderHook(
    ({ chatDraft }: { chatDraft: string }) => {
      void chatDraft;
      const pick = useSelection();
      const manifest = manifestForMap(packagedIndex, preferences.selectedMapId);
      const view = useWorkspaceView({
        preferences,
        index: packagedIndex,
        manifest,
        mode: preferences.defaultMode,
        pick,
      });
      const ws = useMapWorkspace({ preferences, updatePreferences, manifest, sounds, pick, view });
      return { ...pick, ...view, ...ws };
    },
    { initialProps: { chatDraft: '' } },
  );
  return { hook, updatePreferences, rerender: (chatDraft = 'x') => hook.rerender({ chatDraft }) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('map workspace', () => {
  it('a new pin is selected, ripples for 2.2 s, lies on the floor in force and disarms the tool', () => {
    const { hook } = setup();
    act(() => hook.result.current.toggleTool('caution'));
    act(() => hook.result.current.placePin(point(10, 20), 'caution'));
    const ws = hook.result.current;
    const [pin] = ws.pinsOnMap;
    expect(pin).toMatchObject({
      mapId: 'customs',
      type: 'caution',
      memo: '',
      coordinate: { x: 10, y: 20, z: 0, floorId: ws.floorId },
    });
    expect(pin.pinId).toMatch(/^local-pin-/);
    expect(pin.ownerMemberId).toBeUndefined();
    expect(ws.selection).toEqual({ kind: 'manual-pin', id: pin.pinId });
    expect(ws.armedTool).toBeNull();
    expect(ws.ripplePinIds.has(pin.pinId)).toBe(true);
    act(() => {
      vi.advanceTimersByTime(RIPPLE_MS);
    });
    expect(hook.result.current.ripplePinIds.size).toBe(0);
  });

  it('the pen stays armed and each stroke is its own undo step', () => {
    const { hook } = setup();
    act(() => hook.result.current.toggleTool('pen'));
    act(() => hook.result.current.drawStroke([point(1, 1), point(2, 2)]));
    act(() => hook.result.current.drawStroke([point(3, 3), point(4, 4)]));
    act(() => hook.result.current.drawStroke([point(5, 5)]));
    expect(hook.result.current.strokesOnMap).toHaveLength(2);
    expect(hook.result.current.armedTool).toBe('pen');
    act(() => hook.result.current.undoLastOperation());
    expect(hook.result.current.strokesOnMap).toHaveLength(1);
    expect(hook.result.current.selection).toBeNull();
  });

  it('deleting the selected pin clears the selection, deleting another leaves it', () => {
    const { hook } = setup();
    act(() => hook.result.current.placePin(point(10, 10), 'pin'));
    act(() => hook.result.current.placePin(point(20, 20), 'pin'));
    const [first, second] = hook.result.current.pinsOnMap;
    act(() => hook.result.current.removePin(first.pinId));
    expect(hook.result.current.selection?.id).toBe(second.pinId);
    act(() => hook.result.current.deleteSelection());
    expect(hook.result.current.selection).toBeNull();
    expect(hook.result.current.pinsOnMap).toHaveLength(0);
  });

  it('a map change clears selection and ripples, stores the map, and the floor is kept per map', () => {
    const { hook, updatePreferences, rerender } = setup();
    const floors = hook.result.current.floorId;
    const other = manifestForMap(packagedIndex, 'customs').floors[2].id;
    act(() => hook.result.current.changeFloor(other));
    act(() => hook.result.current.placePin(point(50, 50), 'pin'));
    act(() => hook.result.current.changeMap('woods'));
    expect(updatePreferences).toHaveBeenCalledWith({ selectedMapId: 'woods' });
    rerender();
    expect(hook.result.current.selection).toBeNull();
    expect(hook.result.current.ripplePinIds.size).toBe(0);
    expect(hook.result.current.pinsOnMap).toHaveLength(0);
    act(() => hook.result.current.changeMap('customs'));
    rerender('y');
    expect(hook.result.current.floorId).toBe(other);
    expect(floors).not.toBe(other);
    expect(hook.result.current.pinsOnMap).toHaveLength(1);
  });

  it('hands the map the same lists after an unrelated render', () => {
    const { hook, rerender } = setup();
    act(() => hook.result.current.placePin(point(50, 50), 'pin'));
    const before = hook.result.current;
    rerender('draft');
    const after = hook.result.current;
    for (const key of [
      'pinsOnMap',
      'strokesOnMap',
      'shownSpawns',
      'shownTransits',
      'shownExtracts',
      'ripplePinIds',
    ] as const) {
      expect(after[key]).toBe(before[key]);
    }
  });

  it('a layer section switched off hides all its categories, and on again leaves them off', () => {
    const { hook } = setup();
    expect(hook.result.current.shownSpawns.length).toBeGreaterThan(0);
    act(() => hook.result.current.toggleTool('pin'));
    act(() => hook.result.current.setLayerEnabled('spawn', false));
    expect(hook.result.current.armedTool).toBeNull();
    expect(hook.result.current.shownSpawns).toHaveLength(0);
    act(() => hook.result.current.setLayerEnabled('spawn', true));
    expect(Object.values(hook.result.current.spawnVisibility).every((on) => !on)).toBe(true);
    act(() => hook.result.current.toggleLayer('spawn', 'boss'));
    expect(hook.result.current.shownSpawns.every((s) => s.category === 'boss')).toBe(true);
  });

  it('selecting a pin keeps the delete tool armed, selecting other objects disarms', () => {
    const { hook } = setup();
    act(() => hook.result.current.placePin(point(50, 50), 'pin'));
    const [pin] = hook.result.current.pinsOnMap;
    act(() => hook.result.current.toggleTool('delete'));
    act(() => hook.result.current.selectFromMap({ kind: 'manual-pin', id: pin.pinId }));
    expect(hook.result.current.armedTool).toBe('delete');
    const spawn = hook.result.current.shownSpawns[0];
    act(() => hook.result.current.selectFromMap({ kind: 'spawn', id: spawn.spawnId }));
    expect(hook.result.current.armedTool).toBeNull();
    expect(hook.result.current.selectedSpawn).toBe(spawn);
    act(() => hook.result.current.setLayerEnabled('spawn', false));
    expect(hook.result.current.selectedSpawn).toBeNull();
  });
});
