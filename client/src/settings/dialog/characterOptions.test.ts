import { describe, expect, it } from 'vitest';
import { characterOptions, formatSelectionTime } from './characterOptions';

describe('characterOptions', () => {
  it('tells alike labels apart by id ending without brackets and sorts newest first, undated last', () => {
    const options = characterOptions(
      [
        { candidateKey: 'a', mode: 'pvp', label: 'Profile …1a2b', lastSelectedAt: '2026-01-01T10:00:00Z' },
        { candidateKey: 'b', mode: 'pvp', label: 'Profile …3c4d', lastSelectedAt: '2026-02-01T10:00:00Z' },
        { candidateKey: 'c', mode: 'pvp', label: 'Profile …5e6f' },
        { candidateKey: 'd', mode: 'pve', label: 'Profile …7777', lastSelectedAt: '2026-03-01T10:00:00Z' },
      ],
      'pvp',
      'en',
    );
    expect(options.map((option) => option.identity)).toEqual(['ID ending 3c4d', 'ID ending 1a2b', 'ID ending 5e6f']);
    expect(options[2].text).toBe('Time unavailable · ID ending 5e6f');
  });

  it('brackets identical labels with the short key, or the full key when short keys collide', () => {
    const distinct = characterOptions(
      [
        { candidateKey: 'x', profileKey: 'aaaaaaaa1111', mode: 'pve', label: 'Main' },
        { candidateKey: 'y', profileKey: 'bbbbbbbb2222', mode: 'pve', label: 'Main' },
      ],
      'pve',
      'ja',
    );
    expect(distinct.map((option) => option.identity)).toEqual(['Main [aaaaaaaa]', 'Main [bbbbbbbb]']);
    const colliding = characterOptions(
      [
        { candidateKey: 'x', profileKey: 'aaaaaaaa1111', mode: 'pve', label: 'Main' },
        { candidateKey: 'y', profileKey: 'aaaaaaaa2222', mode: 'pve', label: 'Main' },
      ],
      'pve',
      'ja',
    );
    expect(colliding.map((option) => option.identity)).toEqual(['Main [aaaaaaaa1111]', 'Main [aaaaaaaa2222]']);
  });
});

describe('formatSelectionTime', () => {
  it.each([undefined, 'not a date', '1970-01-01T00:00:00.000Z'])('%s reads as unavailable', (time) => {
    expect(formatSelectionTime(time, 'ja')).toBe('日時未取得');
    expect(formatSelectionTime(time, 'en')).toBe('Time unavailable');
  });
});
