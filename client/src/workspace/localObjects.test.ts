import { describe, expect, it } from 'vitest';
import type { ManualPin, Stroke } from '../map/mapTypes';
import {
  addPin,
  addStroke,
  clearAll,
  deleteInRange,
  emptyLocalObjects,
  removePin,
  removeStroke,
  setPinMemo,
  undo,
  type LocalObjects,
} from './localObjects';

function pin(id: string, x = 50, y = 50, mapId = 'customs'): ManualPin {
  return { pinId: id, mapId, type: 'pin', coordinate: { x, y, z: 0 }, memo: '', createdAt: '2026-01-01T00:00:00.000Z' };
}

function stroke(id: string, points: [number, number][], mapId = 'customs'): Stroke {
  return {
    strokeId: id,
    mapId,
    points: points.map(([x, y]) => ({ x, y, z: 0 })),
    createdAt: '2026-01-01T00:00:00.000Z',
  };
}

const ids = (state: LocalObjects) => [...state.pins.map((p) => p.pinId), ...state.strokes.map((s) => s.strokeId)];

describe('LOCAL objects and undo', () => {
  it('keeps 20 steps: after 21 pins, 20 undos leave one pin and a 21st does nothing', () => {
    let state = emptyLocalObjects;
    for (let i = 1; i <= 21; i += 1) state = addPin(state, pin(`p${i}`));
    expect(state.undoStack).toHaveLength(20);
    for (let i = 0; i < 20; i += 1) state = undo(state);
    expect(ids(state)).toEqual(['p1']);
    expect(undo(state)).toBe(state);
  });

  it.each<[string, (s: LocalObjects) => LocalObjects, string[], string[]]>([
    ['remove a pin', (s) => removePin(s, 'a'), ['b', 's1', 's2'], ['a', 'b', 's1', 's2']],
    ['remove a stroke', (s) => removeStroke(s, 's1'), ['a', 'b', 's2'], ['a', 'b', 's1', 's2']],
    [
      'range delete on the current map',
      (s) => deleteInRange(s, 'customs', { x: 0, y: 0, z: 0 }, { x: 30, y: 30, z: 0 }),
      ['b', 's2'],
      ['a', 'b', 's1', 's2'],
    ],
    [
      'range delete that hits nothing',
      (s) => deleteInRange(s, 'customs', { x: 90, y: 90, z: 0 }, { x: 95, y: 95, z: 0 }),
      ['a', 'b', 's1', 's2'],
      ['a', 'b', 's1', 's2'],
    ],
    ['clear own on every map', (s) => clearAll(s), [], ['a', 'b', 's1', 's2']],
  ])('%s is one undo step', (_name, change, after, afterUndo) => {
    let base = emptyLocalObjects;
    base = addPin(base, pin('a', 10, 10));
    base = addPin(base, pin('b', 10, 10, 'woods'));
    base = addStroke(
      base,
      stroke('s1', [
        [80, 80],
        [20, 20],
      ]),
    );
    base = addStroke(
      base,
      stroke('s2', [
        [60, 60],
        [70, 70],
      ]),
    );
    const changed = change(base);
    expect(ids(changed)).toEqual(after);
    expect(changed.undoStack).toHaveLength(base.undoStack.length + 1);
    expect(ids(undo(changed))).toEqual(afterUndo);
  });

  it('range delete hits pins of any floor but only on the given map', () => {
    let state = addPin(emptyLocalObjects, {
      ...pin('upper', 20, 20),
      coordinate: { x: 20, y: 20, z: 0, floorId: 'f2' },
    });
    state = addPin(state, pin('other-map', 20, 20, 'woods'));
    expect(ids(deleteInRange(state, 'customs', { x: 10, y: 10, z: 0 }, { x: 20, y: 20, z: 0 }))).toEqual(['other-map']);
  });

  it('ignores a stroke of fewer than two points and clear with nothing to clear', () => {
    expect(addStroke(emptyLocalObjects, stroke('s', [[1, 1]]))).toBe(emptyLocalObjects);
    expect(clearAll(emptyLocalObjects)).toBe(emptyLocalObjects);
  });

  it('cuts memos to 100 units without an undo step, and undo keeps the current memo', () => {
    let state = addPin(emptyLocalObjects, pin('a'));
    state = addPin(state, pin('b'));
    state = setPinMemo(state, 'a', 'x'.repeat(150));
    expect(state.pins[0].memo).toBe('x'.repeat(100));
    expect(state.undoStack).toHaveLength(2);
    state = undo(state);
    expect(ids(state)).toEqual(['a']);
    expect(state.pins[0].memo).toBe('x'.repeat(100));
  });
});
