// The reduced map glyph of a marker kind, as the appearance table previews it.
import { mapGlyph, pinGlyphHtml } from '../../map/glyphs';
import type { MarkerKind } from '../../preferences/markerAppearance';

const DARK = '#101a18';

// The own-position marker: its facing fan above the ringed core, drawn in one fixed SVG.
const SELF_POSITION_MARKUP =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64" aria-hidden="true" focusable="false" data-map-glyph="self-position">' +
  '<path d="M32 32L15 4A34 34 0 0 1 49 4Z" fill="currentColor" fill-opacity="0.24" stroke="currentColor" stroke-width="1.35"/>' +
  '<path d="M32 32L32 5" stroke="currentColor" stroke-width="1.8"/>' +
  '<path d="M32 1L28.5 8h7z" fill="currentColor"/>' +
  `<circle cx="32" cy="32" r="11" fill="${DARK}" stroke="currentColor" stroke-width="3"/>` +
  '<circle cx="32" cy="32" r="2.6" fill="currentColor"/></svg>';

/** Fixed markup of the glyph a kind is drawn with on the map. */
export function markerPreviewMarkup(kind: MarkerKind): string {
  switch (kind) {
    case 'self-position':
      return SELF_POSITION_MARKUP;
    case 'spawn-scav':
      return mapGlyph('scav');
    case 'spawn-sniper-scav':
      return mapGlyph('sniper-scav');
    case 'spawn-boss':
      return mapGlyph('boss');
    case 'spawn-pmc':
      return mapGlyph('pmc');
    case 'extract-pmc':
    case 'extract-scav':
    case 'extract-shared':
    case 'extract-co-op':
      return mapGlyph('extract');
    case 'transit':
      return mapGlyph('transit');
    case 'task':
      return mapGlyph('task');
    default:
      return pinGlyphHtml(kind);
  }
}

/** Pixels: the kind's base size at the chosen percentage, reduced to 65 %. */
export function markerPreviewSize(kind: MarkerKind, sizePercent: number): number {
  const base = kind === 'self-position' ? 68 : kind.startsWith('extract-') ? 34 : 28;
  return Math.round(((base * sizePercent) / 100) * 0.65 * 10) / 10;
}

export function MarkerPreview({ kind, color, sizePercent }: { kind: MarkerKind; color: string; sizePercent: number }) {
  const size = markerPreviewSize(kind, sizePercent);
  const markup = markerPreviewMarkup(kind).replace(/width="\d+" height="\d+"/, `width="${size}" height="${size}"`);
  return (
    <span
      className="marker-preview"
      style={{ color, width: size, height: size }}
      data-preview-size={size}
      aria-hidden="true"
      // fixed glyph markup from the glyph table; the colour goes through the style API
      dangerouslySetInnerHTML={{ __html: markup }}
    />
  );
}
