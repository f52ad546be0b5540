import { describe, expect, it } from 'vitest';
import { defaultMarkerAppearance, markerKinds, normalizeMarkerAppearance } from './markerAppearance';

describe('normalizeMarkerAppearance', () => {
  it('gives every kind in order, owner-coloured kinds without a colour', () => {
    const appearance = normalizeMarkerAppearance(undefined);
    expect(Object.keys(appearance)).toEqual([...markerKinds]);
    expect(appearance).toEqual(defaultMarkerAppearance);
    expect(appearance.pin).toEqual({ sizePercent: 100 });
    expect(appearance.task).toEqual({ color: '#c98a45', sizePercent: 100 });
  });

  it('keeps valid stored entries, lower-cases colours and drops the rest', () => {
    const appearance = normalizeMarkerAppearance({
      transit: { color: '#ABCDEF', sizePercent: 150 },
      enemy: { color: 'red', sizePercent: 55 },
      pin: { color: '#123456', sizePercent: 50 },
      task: 'large',
      'spawn-boss': { sizePercent: '120' },
    });
    expect(appearance.transit).toEqual({ color: '#abcdef', sizePercent: 150 });
    expect(appearance.enemy).toEqual({ color: '#a95e5e', sizePercent: 100 });
    expect(appearance.pin).toEqual({ sizePercent: 50 });
    expect(appearance.task).toEqual(defaultMarkerAppearance.task);
    expect(appearance['spawn-boss'].sizePercent).toBe(100);
  });
});
