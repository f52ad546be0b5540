import { describe, expect, it } from 'vitest';
import { formatClockTime, incomingChatSounds, linkifyText, orderedByCreation, systemMessageText } from './chatText';

describe('systemMessageText', () => {
  it('drops direction overrides from the names it shows', () => {
    expect(
      systemMessageText({ text: '', systemEvent: 'member.joined', systemParams: { name: '\u202Eevil' } }, 'en'),
    ).toBe('evil joined the Room');
    expect(
      systemMessageText(
        { text: '', systemEvent: 'member.profile.updated', systemParams: { oldName: '\u202Ea', newName: 'b\u2067' } },
        'en',
      ),
    ).toBe('a changed their name to b.');
  });

  it.each([
    [{ systemEvent: 'member.joined', systemParams: { name: 'Aki' } }, 'ja', 'Aki がRoomに参加しました'],
    [{ systemEvent: 'member.kicked', systemParams: { name: 'Aki' } }, 'en', 'Aki was removed from the Room'],
    [
      { systemEvent: 'member.profile.updated', systemParams: { name: 'B', oldName: 'A', newName: 'C' } },
      'ja',
      '「A」が「C」に変更しました。',
    ],
    [
      { systemEvent: 'member.profile.updated', systemParams: { name: 'B', newName: 'C' } },
      'en',
      'B changed their name to C.',
    ],
    [{ systemEvent: 'room.ended' }, 'ja', 'Roomが終了しました'],
    [{ systemEvent: 'leader.changed' }, 'en', ' is now the Room leader'],
    [{ systemEvent: 'something.new' }, 'en', 'raw text'],
  ] as const)('%j in %s', (message, language, expected) => {
    expect(systemMessageText({ text: 'raw text', ...message }, language)).toBe(expected);
  });
});

describe('formatClockTime', () => {
  it('gives an empty text for an unparsable time and a clock time otherwise', () => {
    expect(formatClockTime('not a time', 'ja')).toBe('');
    expect(formatClockTime('2026-01-02T15:04:00', 'ja')).toBe('15:04');
    expect(formatClockTime('2026-01-02T15:04:00', 'en')).toMatch(/^03:04\sPM$/);
  });
});

describe('linkifyText', () => {
  it('links http and https in any case and ends a link at white space or "<"', () => {
    expect(linkifyText('see HTTPS://a.example/x<b> and http://b.example now')).toEqual([
      { kind: 'text', text: 'see ' },
      { kind: 'link', text: 'HTTPS://a.example/x', href: 'https://a.example/x' },
      { kind: 'text', text: '<b> and ' },
      { kind: 'link', text: 'http://b.example', href: 'http://b.example/' },
      { kind: 'text', text: ' now' },
    ]);
  });

  it('keeps matches that do not parse as plain text and leaves other schemes alone', () => {
    expect(linkifyText('x http:// y')).toEqual([{ kind: 'text', text: 'x http:// y' }]);
    expect(linkifyText('javascript:alert(1) ftp://a')).toEqual([{ kind: 'text', text: 'javascript:alert(1) ftp://a' }]);
  });

  it.each([
    ['(see https://a.example/x)', 'https://a.example/x', ')'],
    ['{https://a.example/x}', 'https://a.example/x', '}'],
    ['[https://a.example/x].', 'https://a.example/x', '].'],
    ['https://a.example/x, then', 'https://a.example/x', ', then'],
    ['https://a.example/x!?', 'https://a.example/x', '!?'],
    ['"https://a.example/x"', 'https://a.example/x', '"'],
    ['「https://a.example/x」です。', 'https://a.example/x', '」です。'],
    ['https://en.wiki.example/Item_(weapon))', 'https://en.wiki.example/Item_(weapon)', ')'],
  ])('keeps trailing punctuation of %j outside the link', (text, linked, after) => {
    const parts = linkifyText(text);
    const link = parts.find((part) => part.kind === 'link');
    expect(link?.text).toBe(linked);
    expect(parts.map((part) => part.text).join('')).toBe(text);
    expect(parts[parts.length - 1].text.endsWith(after)).toBe(true);
  });

  it.each([
    ['a user name before the real host', 'http://trusted.example@127.0.0.1:8080/x'],
    ['a user name and password', 'https://trusted.example:pw@evil.example/'],
    ['a zero-width space in the host', 'https://goo\u200Bgle.example/'],
    ['a right-to-left override in the path', 'https://a.example/\u202Egnp.exe'],
    ['a zero-width joiner', 'https://a.example/x\u200Dy'],
  ])('does not link an address whose text would mislead: %s', (_name, escaped) => {
    const text = JSON.parse(`"${escaped}"`) as string;
    const parts = linkifyText(`go ${text} now`);
    expect(parts.filter((part) => part.kind === 'link')).toEqual([]);
  });

  it('drops direction overrides from what it shows', () => {
    expect(linkifyText('\u202Eevil https://a.example/ \u2066x\u2069')).toEqual([
      { kind: 'text', text: 'evil ' },
      { kind: 'link', text: 'https://a.example/', href: 'https://a.example/' },
      { kind: 'text', text: ' x' },
    ]);
  });
});

describe('incomingChatSounds', () => {
  const on = { seEnabled: true, muteQuickMessageSounds: false };
  const chat = [
    { messageId: 'a', kind: 'user', memberId: 'm1', sound: 'warning' },
    { messageId: 'b', kind: 'user', memberId: 'm2', sound: 'normal' },
    { messageId: 'c', kind: 'system', memberId: null },
    { messageId: 'd', kind: 'user', memberId: null, sound: 'normal' },
  ] as const;

  it('plays unseen quick-message sounds of present authors, in chat order, except muted ones', () => {
    expect(incomingChatSounds(new Set(), chat, 'update', on, new Set())).toEqual(['warning', 'normal']);
    expect(incomingChatSounds(new Set(['a']), chat, 'update', on, new Set())).toEqual(['normal']);
    expect(incomingChatSounds(new Set(), chat, 'update', on, new Set(['m2']))).toEqual(['warning']);
  });

  it.each([
    ['no earlier state', null, 'update', on],
    ['an initial state', new Set<string>(), 'initial', on],
    ['sounds off', new Set<string>(), 'update', { ...on, seEnabled: false }],
    ['quick-message sounds muted', new Set<string>(), 'update', { ...on, muteQuickMessageSounds: true }],
  ])('plays nothing with %s', (_, seen, kind, preferences) => {
    expect(incomingChatSounds(seen, chat, kind, preferences, new Set())).toEqual([]);
  });
});

it('orders by creation time as text and keeps ties in place', () => {
  const list = [
    { id: 1, createdAt: '2026-01-02T00:00:01Z' },
    { id: 2, createdAt: '2026-01-01T00:00:00Z' },
    { id: 3, createdAt: '2026-01-02T00:00:01Z' },
  ];
  expect(orderedByCreation(list).map((m) => m.id)).toEqual([2, 1, 3]);
});
