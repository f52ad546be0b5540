import { describe, expect, it } from 'vitest';
import {
  clampParticipants,
  defaultRoomName,
  isValidRoomName,
  joinRejectedText,
  reissueCooldownUntil,
  roomErrorText,
} from './roomSessionText';

describe('Room name rule', () => {
  it.each([
    ['🙂a', true],
    ['a', false],
    ['  ab  ', true],
    ['x'.repeat(40), true],
    ['x'.repeat(41), false],
    ['🙂'.repeat(40), true],
    ['ab\ncd', false],
    ['ab\u007f', false],
    [' \t', false],
  ])('%j valid: %s', (name, valid) => expect(isValidRoomName(name)).toBe(valid));
});

describe('default Room name', () => {
  it.each([
    ['pvp-season', 'en', 'Woods', '[PvP Season][EN]Woods'],
    ['pvp', 'en', 'Customs', '[PvP][EN]Customs'],
    ['pve', 'ja', '  Customs ', '[PvE][JP]Customs'],
    ['pvp', 'ja', '   ', '[PvP][JP]Map'],
  ] as const)('%s %s %j', (mode, language, map, expected) =>
    expect(defaultRoomName(mode, language, map)).toBe(expected),
  );
});

describe('session texts', () => {
  it('names rejections by code and falls back to the message', () => {
    expect(joinRejectedText({ code: 'ROOM_FULL', message: 'x' }, 'en')).toBe('The Room is full');
    expect(joinRejectedText({ code: 'ROOM_KICKED', message: 'x' }, 'ja')).toBe('この端末はこのRoomに再参加できません');
    expect(joinRejectedText({ code: 'OTHER', message: 'server says no' }, 'ja')).toBe('server says no');
  });

  it('translates known codes in Japanese only', () => {
    const payload = { code: 'INVITE_REISSUE_COOLDOWN', message: 'wait' };
    expect(roomErrorText('wait', payload, 'ja')).toBe('招待は再発行後60秒間、再度発行できません。');
    expect(roomErrorText('wait', payload, 'en')).toBe('wait');
    expect(roomErrorText('socket failed', undefined, 'ja')).toBe('socket failed');
    expect(roomErrorText('odd', { code: 'NOPE', message: 'odd' }, 'ja')).toBe('odd');
  });

  it.each([
    [500, 1_000],
    [120_000, 60_000],
    [undefined, 60_000],
    [5_000, 5_000],
  ])('cooldown for retryAfterMs %s lasts %i ms', (retry, wait) =>
    expect(reissueCooldownUntil(10, retry)).toBe(10 + wait),
  );

  it.each([
    [25, 20],
    [1, 2],
    [Number.NaN, 2],
    [7, 7],
  ])('participants %s clamp to %i', (value, expected) => expect(clampParticipants(value)).toBe(expected));
});
