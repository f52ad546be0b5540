import { describe, expect, it } from 'vitest';
import { defaultMarkerAppearance, type MarkerAppearance } from '../../preferences/markerAppearance';
import { toolCursor } from './toolCursor';

function withMove(sizePercent: number, color: string): MarkerAppearance {
  return { ...defaultMarkerAppearance, move: { ...defaultMarkerAppearance.move, sizePercent, color } };
}

describe('toolCursor', () => {
  it.each([
    [100, 24, 12],
    [150, 36, 18],
    [50, 12, 6],
  ])('at %i %% the glyph is %i px with the hot spot at its centre', (percent, size, hot) => {
    const cursor = toolCursor(withMove(percent, '#123456'), 'move', 0.55);
    const svg = decodeURIComponent(cursor.slice(cursor.indexOf(',') + 1, cursor.indexOf('")')));
    expect(svg).toContain(`width="${size}" height="${size}"`);
    expect(svg).toContain('color="#123456"');
    expect(svg).toContain('opacity="0.55"');
    expect(cursor.endsWith(`") ${hot} ${hot}, crosshair`)).toBe(true);
  });

  it('falls back to the default colour for a stored colour that is not a hex colour', () => {
    const cursor = decodeURIComponent(toolCursor(withMove(100, 'red" onload="x'), 'move', 1));
    expect(cursor).not.toContain('onload');
  });
});
