// Cursors of the pin tools that follow the marker appearance. The fixed tool cursors are in tools.css.
import { mapGlyph } from '../glyphs';
import { markerColorFor, markerScale, type MarkerAppearance } from '../markerStyle';

/** A CSS cursor showing the kind's glyph in its colour, hot spot at the centre. */
export function toolCursor(appearance: MarkerAppearance | undefined, kind: 'move' | 'search', opacity: number): string {
  const size = Math.max(8, Math.round(24 * markerScale(appearance, kind)));
  const color = markerColorFor(appearance, kind);
  const glyph = mapGlyph(kind)
    .replace('width="32" height="32"', `width="${size}" height="${size}"`)
    .replace('<svg ', `<svg color="${color}" opacity="${opacity}" `);
  const hot = Math.floor(size / 2);
  return `url("data:image/svg+xml,${encodeURIComponent(glyph)}") ${hot} ${hot}, crosshair`;
}
