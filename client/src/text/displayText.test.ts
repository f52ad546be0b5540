import { describe, expect, it } from 'vitest';
import { hasInvisibleFormatting, neutralizeBidi } from './displayText';

describe('neutralizeBidi', () => {
  it.each([
    ['\u202Eevil', 'evil'],
    ['a\u202Db\u202Ac\u202Bd\u202C', 'abcd'],
    ['\u2066x\u2067y\u2068z\u2069', 'xyz'],
    ['名前 Operator', '名前 Operator'],
    // A joined emoji sequence stays whole.
    ['👩\u200D🚀', '👩\u200D🚀'],
  ])('%j shows as %j', (input, shown) => {
    expect(neutralizeBidi(input)).toBe(shown);
  });
});

describe('hasInvisibleFormatting', () => {
  it('finds zero-width and direction characters', () => {
    for (const ch of ['\u200B', '\u200C', '\u200D', '\u200E', '\u200F', '\u202E', '\u2066', '\u2060', '\uFEFF', '\u00AD']) {
      expect(hasInvisibleFormatting(`a${ch}b`)).toBe(true);
    }
    expect(hasInvisibleFormatting('https://a.example/パス?q=1')).toBe(false);
  });
});
