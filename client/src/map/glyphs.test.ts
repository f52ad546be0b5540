import { describe, expect, it } from 'vitest';
import { GLYPH_IMAGE_MARGIN_PX, glyphImageClass, glyphImageUrl, mapGlyph, pinGlyphHtml } from './glyphs';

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

  describe('as an image, drawn as SVG where the page has no canvas', () => {
    const image = (url: string) => {
      expect(url.startsWith('data:image/svg+xml,')).toBe(true);
      return glyphElement(decodeURIComponent(url.slice('data:image/svg+xml,'.length)));
    };

    it.each([
      ['scav', '#e0c58e', 26],
      ['task', '#d58f4f', 32],
      ['transit', '#5fa8e7', 39],
    ])('draws "%s" in %s at %d px with its glow on a margin for it', (name, color, size) => {
      const svg = image(glyphImageUrl(name, color, size));
      expect(svg.namespaceURI).toBe('http://www.w3.org/2000/svg');
      // A margin of so many CSS pixels on each side, in glyph units.
      const margin = (GLYPH_IMAGE_MARGIN_PX * 32) / size;
      expect(svg.getAttribute('viewBox')!.split(' ').map(Number)).toEqual([
        -margin,
        -margin,
        32 + 2 * margin,
        32 + 2 * margin,
      ]);
      const group = svg.firstElementChild!;
      expect(group.getAttribute('color')).toBe(color);
      // The glow is the inline glyph's: 2 CSS pixels whatever the size.
      expect(group.getAttribute('style')).toBe(
        `filter:drop-shadow(0 0 ${(2 * 32) / size}px color-mix(in srgb, currentColor 55%, transparent))`,
      );
      expect(group.innerHTML).toBe(glyphElement(mapGlyph(name)).innerHTML);
    });

    it('keeps anything but a hex colour and an unknown name out of the image', () => {
      const svg = image(glyphImageUrl('<script>', 'red" onload="x', 26));
      expect(svg.firstElementChild!.getAttribute('color')).toBe('#101a18');
      expect(svg.firstElementChild!.childElementCount).toBe(0);
    });

    it('gives one class per look, whose rule on the page shows that look as the background', () => {
      const rule = (className: string) =>
        Array.from(document.styleSheets)
          .flatMap((sheet) => Array.from(sheet.cssRules))
          .find((r): r is CSSStyleRule => (r as CSSStyleRule).selectorText === `.${className}`);
      const boss = glyphImageClass('boss', '#c24d4d', 26);
      expect(glyphImageClass('boss', '#c24d4d', 26)).toBe(boss);
      expect(glyphImageClass('boss', '#4dc24d', 26)).not.toBe(boss);
      expect(rule(boss)?.style.backgroundImage).toBe(`url("${glyphImageUrl('boss', '#c24d4d', 26)}")`);
      // A page that lost the sheet gets the rules again.
      document.head.replaceChildren();
      const again = glyphImageClass('boss', '#c24d4d', 26);
      expect(rule(again)?.style.backgroundImage).toBe(`url("${glyphImageUrl('boss', '#c24d4d', 26)}")`);
    });

    it('gives one address per look, so markers of one look share one image', () => {
      expect(glyphImageUrl('boss', '#c24d4d', 26)).toBe(glyphImageUrl('boss', '#c24d4d', 26));
      expect(glyphImageUrl('boss', '#c24d4d', 26)).not.toBe(glyphImageUrl('boss', '#c24d4d', 39));
      expect(glyphImageUrl('boss', '#c24d4d', 26)).not.toBe(glyphImageUrl('boss', '#4dc24d', 26));
    });
  });
});
