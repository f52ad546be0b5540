import { describe, expect, it } from 'vitest';
import { hasInvisibleFormatting, neutralizeBidi } from './displayText';

describe('neutralizeBidi', () => {
  it.each([
    ['\u202Eevil', 'evil'],
    ['a\u202Db\u202Ac\u202Bd\u202C', 'abcd'],
    ['\u2066x\u2067y\u2068z\u2069', 'xyz'],
    // Direction marks and the invisible spaces that make a name look like another one.
    ['Al\u200Bice', 'Alice'],
    ['\u200FAlice\u200E', 'Alice'],
    ['\u061CA\u2060l\u2061i\u2062c\u2063e\u2064', 'Alice'],
    ['\uFEFFAlice\u180E', 'Alice'],
    ['名前 Operator', '名前 Operator'],
    // A joined emoji sequence, a joiner a script needs and a subdivision flag stay whole.
    ['👩\u200D🚀', '👩\u200D🚀'],
    ['می\u200Cخواهم', 'می\u200Cخواهم'],
    [
      '🏴\u{E0067}\u{E0062}\u{E0065}\u{E006E}\u{E0067}\u{E007F}',
      '🏴\u{E0067}\u{E0062}\u{E0065}\u{E006E}\u{E0067}\u{E007F}',
    ],
  ])('%j shows as %j', (input, shown) => {
    expect(neutralizeBidi(input)).toBe(shown);
  });
});

describe('hasInvisibleFormatting', () => {
  it('finds zero-width and direction characters', () => {
    for (const ch of [
      '\u200B',
      '\u200C',
      '\u200D',
      '\u200E',
      '\u200F',
      '\u202E',
      '\u2066',
      '\u2060',
      '\uFEFF',
      '\u00AD',
    ]) {
      expect(hasInvisibleFormatting(`a${ch}b`)).toBe(true);
    }
    expect(hasInvisibleFormatting('https://a.example/パス?q=1')).toBe(false);
  });
});
