import { describe, expect, it } from 'vitest';
import { mapGlyph, pinGlyphHtml } from './glyphs';

// A glyph read as an image of its own, as the tool cursor's data address is.
const glyphElement = (markup: string) => new DOMParser().parseFromString(markup, 'image/svg+xml').documentElement;

// Every glyph the markers, the tool bar, the cursors and the settings preview ask for.
const GLYPH_NAMES = ['sniper-scav', 'scav', 'boss', 'pmc', 'extract', 'transit', 'task', 'search', 'move'];

describe('glyphs', () => {
  it.each(GLYPH_NAMES)('draws "%s" as a hidden 32 × 32 SVG element', (name) => {
    const glyph = glyphElement(mapGlyph(name));
    // Without the SVG namespace the browser would draw nothing at all.
    expect(glyph.namespaceURI).toBe('http://www.w3.org/2000/svg');
    expect(glyph.getAttribute('viewBox')).toBe('0 0 32 32');
    expect(glyph.getAttribute('aria-hidden')).toBe('true');
    expect(glyph.getAttribute('data-map-glyph')).toBe(name);
    expect(glyph.childElementCount).toBeGreaterThan(0);
  });

  it('gives an empty glyph for an unknown name', () => {
    const empty = glyphElement(mapGlyph('<script>'));
    expect(empty.childElementCount).toBe(0);
  });

  it.each([
    ['move', '0 0 32 32', 'move'],
    ['search', '0 0 32 32', 'search'],
    ['caution', '0 0 24 24', 'caution'],
    ['enemy', '0 0 24 24', 'enemy'],
    ['pin', '0 0 24 24', 'pin'],
    ['anything else', '0 0 24 24', 'pin'],
  ])('draws the %s pin glyph', (type, viewBox, name) => {
    const glyph = glyphElement(pinGlyphHtml(type));
    expect(glyph.namespaceURI).toBe('http://www.w3.org/2000/svg');
    expect(glyph.getAttribute('viewBox')).toBe(viewBox);
    expect(glyph.getAttribute('data-map-glyph')).toBe(name);
  });
});
