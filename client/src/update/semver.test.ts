import { describe, expect, it } from 'vitest';
import { compareSemver, parseSemver } from './semver';

describe('parseSemver', () => {
  it.each(['1.2.3', '0.0.0', '1.2.3+build.5', '1.2.3+01', '1.2.3-0a', '1.2.3-0', '1.0.0-alpha-1.x'])(
    'accepts %s',
    (text) => expect(parseSemver(text)).not.toBeNull(),
  );

  it.each([
    '1.2.3-01',
    '01.2.3',
    'v1.2.3',
    '1.2',
    ' 1.2.3',
    '1.2.3\n',
    '1.2.3-',
    '1.2.3-a..b',
    '1.2.3+',
    `1.2.3-${'a'.repeat(124)}`,
  ])('refuses %j', (text) => expect(parseSemver(text)).toBeNull());

  it('keeps core numbers beyond machine integers and the pre-release in order', () => {
    expect(parseSemver('18446744073709551616.0.7-rc.1+x')).toEqual({
      core: [18446744073709551616n, 0n, 7n],
      pre: ['rc', '1'],
    });
  });
});

describe('compareSemver', () => {
  it('follows the pre-release order', () => {
    const ordered = [
      '1.0.0-alpha',
      '1.0.0-alpha.1',
      '1.0.0-alpha.beta',
      '1.0.0-beta',
      '1.0.0-beta.2',
      '1.0.0-beta.11',
      '1.0.0-rc.1',
      '1.0.0',
    ];
    for (let i = 0; i < ordered.length - 1; i += 1) {
      expect(compareSemver(ordered[i], ordered[i + 1])).toBe(-1);
      expect(compareSemver(ordered[i + 1], ordered[i])).toBe(1);
    }
  });

  it.each([
    ['1.2.3+build.5', '1.2.3', 0],
    ['0.2.0-beta.1', '0.1.9', 1],
    ['0.1.10', '0.1.9', 1],
    ['1.0.0', '0.99.99', 1],
    ['18446744073709551616.0.0', '18446744073709551615.0.0', 1],
    ['1.0.0-rc.1', '1.0.0-rc.1+other', 0],
  ])('%s against %s -> %i', (a, b, order) => expect(compareSemver(a, b)).toBe(order));

  it.each(['1.2.3-01', '01.2.3', 'v1.2.3', '1.2', ' 1.2.3'])('fails for %j on either side', (bad) => {
    expect(() => compareSemver(bad, '1.0.0')).toThrow('Invalid semantic version');
    expect(() => compareSemver('1.0.0', bad)).toThrow('Invalid semantic version');
  });
});
