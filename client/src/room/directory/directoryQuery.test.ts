import { describe, expect, it } from 'vitest';
import type { PublicRoomQuery } from '../types';
import {
  defaultDirectoryQuery,
  directoryQuerySignature,
  isDirectoryCacheFresh,
  isTooShortSearch,
  resetDirectoryQuery,
  toggleInSet,
  ALL_MODES,
} from './directoryQuery';

const base = defaultDirectoryQuery('pvp', 'en', 'customs');
const sig = (patch: Partial<PublicRoomQuery>) => directoryQuerySignature({ ...base, ...patch });

describe('directory query signature', () => {
  it.each<[string, Partial<PublicRoomQuery>, Partial<PublicRoomQuery>]>([
    ['case and surrounding blanks of the search text', { q: ' Night ' }, { q: 'nIGHT' }],
    ['all three modes and no mode', { modes: ['pvp', 'pve', 'pvp-season'] }, { modes: [] }],
    ['both languages and no language', { languages: ['en', 'ja'] }, { languages: [] }],
    ['mode order', { modes: ['pvp', 'pve'] }, { modes: ['pve', 'pvp'] }],
    ['scroll position and preferred map', { scrollTop: 120, preferredMapId: 'woods' }, {}],
  ])('ignores %s', (_name, left, right) => {
    expect(sig(left)).toBe(sig(right));
  });

  it.each<[string, Partial<PublicRoomQuery>]>([
    ['map', { mapId: 'woods' }],
    ['hide full', { hideFull: true }],
    ['two of three modes', { modes: ['pvp', 'pve'] }],
    ['preferred language', { preferredLanguage: 'ja' }],
  ])('tells apart a different %s', (_name, patch) => {
    expect(sig(patch)).not.toBe(sig({}));
  });

  it('keeps the key order of the server query', () => {
    expect(Object.keys(JSON.parse(sig({})) as object)).toEqual([
      'q',
      'modes',
      'languages',
      'mapId',
      'hideFull',
      'preferredMode',
      'preferredLanguage',
    ]);
  });
});

describe('directory query rules', () => {
  it('reset returns to the preferred mode, language and map', () => {
    const edited: PublicRoomQuery = {
      ...base,
      q: 'ab',
      modes: [],
      languages: ['ja'],
      mapId: '',
      hideFull: true,
      scrollTop: 40,
    };
    expect(resetDirectoryQuery(edited)).toEqual(base);
  });

  it('the cache is fresh for just under 30 seconds', () => {
    expect(isDirectoryCacheFresh(undefined, 0)).toBe(false);
    expect(isDirectoryCacheFresh(1000, 30_999)).toBe(true);
    expect(isDirectoryCacheFresh(1000, 31_000)).toBe(false);
  });

  it.each([
    ['a', true],
    ['😀', true],
    [' ', true],
    ['ab', false],
    ['', false],
    // Counted as typed: a blank beside the letter makes two code points.
    [' a', false],
    ['a ', false],
  ])('the search text %j is too short: %s', (q, expected) => {
    expect(isTooShortSearch(q)).toBe(expected);
  });

  it('toggling starts from every mode when none is selected and keeps the mode order', () => {
    expect(toggleInSet([], 'pve', ALL_MODES)).toEqual(['pvp-season', 'pvp']);
    expect(toggleInSet(['pvp'], 'pvp-season', ALL_MODES)).toEqual(['pvp-season', 'pvp']);
    expect(toggleInSet(['pvp'], 'pvp', ALL_MODES)).toEqual([]);
  });
});
