import { describe, expect, it } from 'vitest';
import { isUsableSelfPosition, usableSelfPositions, withUsableSelfPositions } from './positionRules';

const valid = {
  memberId: 'm2',
  mapId: 'customs',
  coordinate: { x: 40, y: 60, z: 0, floorId: 'main' },
  direction: { x: 0.7071067811865476, z: -0.7071067811865476, yawDegrees: 135 },
  updatedAt: '2026-01-01T00:00:00Z',
};

const at = (coordinate: unknown, direction: unknown = valid.direction) => ({ ...valid, coordinate, direction });

describe('isUsableSelfPosition', () => {
  it.each([
    ['a scanner position', valid],
    ['the box corners', at({ x: 0, y: 100 })],
    ['a denormal just above the edge', at({ x: 5e-324, y: 50 })],
    ['no z and no floor', at({ x: 1, y: 2 })],
    ['a negative angle within a turn', at({ x: 1, y: 2 }, { x: 0, z: 1, yawDegrees: -135.5 })],
  ])('takes %s', (_name, position) => expect(isUsableSelfPosition(position)).toBe(true));

  it.each([
    ['huge numbers', at({ x: 1e308, y: -1e308 }, { x: 0, z: 1, yawDegrees: 1e308 })],
    ['a point just below the box', at({ x: -5e-324, y: 50 })],
    ['a point just beyond it', at({ x: 50, y: 100.000001 })],
    ['an infinite x (1e999 parsed)', at({ x: JSON.parse('1e999') as number, y: 50 })],
    ['NaN', at({ x: Number.NaN, y: 50 })],
    ['a number as a text', at({ x: '50', y: 50 })],
    ['Infinity spelt as a text', at({ x: 'Infinity', y: 50 })],
    ['a null x', at({ x: null, y: 50 })],
    ['a non-finite z', at({ x: 50, y: 50, z: Number.POSITIVE_INFINITY })],
    ['a floor that is not a text', at({ x: 50, y: 50, floorId: 3 })],
    ['a coordinate list', at([50, 50])],
    ['a direction beyond a unit vector', at({ x: 50, y: 50 }, { x: 2, z: 0, yawDegrees: 90 })],
    ['an angle of more than a turn', at({ x: 50, y: 50 }, { x: 0, z: 1, yawDegrees: 361 })],
    ['an angle as a text', at({ x: 50, y: 50 }, { x: 0, z: 1, yawDegrees: '90' })],
    ['no direction', { ...valid, direction: undefined }],
    ['a member id that is a number', { ...valid, memberId: 7 }],
    ['an empty member id', { ...valid, memberId: '' }],
    ['a time that is not a text', { ...valid, updatedAt: 0 }],
    ['null', null],
    ['a text', 'm2'],
  ])('refuses %s', (_name, position) => expect(isUsableSelfPosition(position)).toBe(false));
});

describe('usableSelfPositions', () => {
  it('keeps the list itself when every entry is usable and drops only the bad ones otherwise', () => {
    const list = [valid, { ...valid, memberId: 'm3' }];
    expect(usableSelfPositions(list)).toBe(list);
    const bad = at({ x: 1e308, y: 5 });
    expect(usableSelfPositions([bad, valid, 'junk'])).toEqual([valid]);
  });

  it.each([[undefined], [null], [{}], ['[]'], [3]])('reads %j as no positions', (value) => {
    expect(usableSelfPositions(value)).toEqual([]);
  });

  it('touches only the positions key of a patch', () => {
    const patch = { chat: [], selfPositions: [at({ x: 1e308, y: 5 })] };
    expect(withUsableSelfPositions(patch as never)).toEqual({ chat: [], selfPositions: [] });
    const other = { chat: [] };
    expect(withUsableSelfPositions(other as never)).toBe(other);
  });
});
