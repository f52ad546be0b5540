import { describe, expect, it } from 'vitest';
import { glyphElement, MAP_GLYPH_NAMES, mapGlyph, pinGlyphHtml } from './glyphs';

describe('glyphs', () => {
  it.each(MAP_GLYPH_NAMES)('draws "%s" as a hidden 32 × 32 SVG element', (name) => {
    const glyph = glyphElement(mapGlyph(name));
    // Without the SVG namespace the browser would draw nothing at all.
    expect(glyph.namespaceURI).toBe('http://www.w3.org/2000/svg');
    expect(glyph.getAttribute('viewBox')).toBe('0 0 32 32');
    expect(glyph.getAttribute('aria-hidden')).toBe('true');
    expect(glyph.getAttribute('data-map-glyph')).toBe(name);
    expect(glyph.childElementCount).toBeGreaterThan(0);
  });

  it('gives an empty glyph for an unknown name and fresh copies each time', () => {
    const empty = glyphElement(mapGlyph('<script>'));
    expect(empty.childElementCount).toBe(0);
    expect(glyphElement(mapGlyph('task'))).not.toBe(glyphElement(mapGlyph('task')));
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
