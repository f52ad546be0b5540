import { describe, expect, it } from 'vitest';
import { formatRelativeTime } from './relativeTime';

const now = Date.parse('2026-12-16T12:00:00.000Z');
const agoText = (seconds: number) => new Date(now - seconds * 1000).toISOString();

describe('formatRelativeTime', () => {
  it.each([
    [0, 'たった今', 'just now'],
    [14, 'たった今', 'just now'],
    [15, '少し前', 'a little while ago'],
    [29, '少し前', 'a little while ago'],
    [30, '30秒前', '30 seconds ago'],
    [59, '30秒前', '30 seconds ago'],
    [60, '1分前', '1 minute ago'],
    [119, '1分前', '1 minute ago'],
    [120, '2分前', '2 minutes ago'],
    [1799, '29分前', '29 minutes ago'],
    [1800, '30分以上前', '30+ minutes ago'],
    [86_400, '30分以上前', '30+ minutes ago'],
    [-10, 'たった今', 'just now'],
  ])('%i s old reads %s / %s', (seconds, ja, en) => {
    expect(formatRelativeTime(agoText(seconds), 'ja', now)).toBe(ja);
    expect(formatRelativeTime(agoText(seconds), 'en', now)).toBe(en);
  });

  it('rounds partial seconds down', () => {
    expect(formatRelativeTime(new Date(now - 14_999).toISOString(), 'en', now)).toBe('just now');
  });

  it('gives the empty text for a time it cannot read', () => {
    for (const language of ['ja', 'en']) {
      expect(formatRelativeTime('yesterday-ish', language, now)).toBe('');
      expect(formatRelativeTime('', language, now)).toBe('');
    }
  });

  it('reads any other language as English', () => {
    expect(formatRelativeTime(agoText(200), 'de', now)).toBe('3 minutes ago');
  });
});
