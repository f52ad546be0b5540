import { describe, expect, it } from 'vitest';
import { buildInviteUrl, buildRoomPostText, buildRoomPostUrl } from './inviteLinks';

const shell = 'app.halvane.invalid';

describe('invite link', () => {
  it.each([
    [
      'browser, no setting: own address, query replaced, fragment gone',
      'browser',
      undefined,
      'https://maps.example/app/?x=1#top',
      'https://maps.example/app/?room=AB12',
    ],
    [
      'the setting wins and is trimmed',
      'browser',
      '  https://web.example/join  ',
      'https://maps.example/',
      'https://web.example/join?room=AB12',
    ],
    ['desktop without a setting: none', 'desktop', undefined, 'https://maps.example/', ''],
    ['desktop with a setting', 'desktop', 'https://web.example/', undefined, 'https://web.example/?room=AB12'],
    ['plain http off loopback', 'browser', 'http://web.example/', undefined, ''],
    ['http on loopback', 'browser', 'http://127.0.0.1:5173/', undefined, 'http://127.0.0.1:5173/?room=AB12'],
    ['http on [::1]', 'browser', 'http://[::1]:80/', undefined, 'http://[::1]/?room=AB12'],
    ['a user name', 'browser', 'https://me@web.example/', undefined, ''],
    ['the shell host', 'desktop', `https://${shell}/`, undefined, ''],
    ['a subdomain of the shell host', 'desktop', `https://x.${shell.toUpperCase()}/`, undefined, ''],
    ['a host that merely ends like it', 'desktop', `https://not${shell}/`, undefined, `https://not${shell}/?room=AB12`],
    ['not a URL', 'browser', 'not a url', undefined, ''],
    ['javascript scheme', 'browser', 'javascript:alert(1)', undefined, ''],
  ] as const)('%s', (_name, platform, configuredBase, browserLocation, expected) => {
    expect(buildInviteUrl('AB12', { platform, configuredBase, browserLocation }, shell)).toBe(expected);
  });

  it('no code, no link', () => {
    expect(
      buildInviteUrl(
        '',
        { platform: 'browser', configuredBase: undefined, browserLocation: 'https://maps.example/' },
        shell,
      ),
    ).toBe('');
  });

  it('encodes the code as a query value', () => {
    const url = buildInviteUrl(
      'a&b c',
      { platform: 'browser', configuredBase: undefined, browserLocation: 'https://maps.example/' },
      shell,
    );
    expect(new URL(url).searchParams.get('room')).toBe('a&b c');
    expect([...new URL(url).searchParams.keys()]).toEqual(['room']);
  });
});

describe('share post', () => {
  it('three lines: Room, hashtags, link', () => {
    expect(buildRoomPostText('Night raid', 'ja', 'pve', 'https://web.example/?room=AB12').split('\n')).toEqual([
      'Night raid,日本語,PvE',
      '#タルコフ募集 #Halvane #タルコフ #EscapefromTarkov',
      'https://web.example/?room=AB12',
    ]);
  });

  it('the post page carries the text as its only parameter', () => {
    const url = new URL(buildRoomPostUrl('Night raid', 'en', 'pvp-season', 'https://web.example/?room=AB12'));
    expect(url.pathname).toBe('/intent/post');
    expect(url.searchParams.get('text')).toBe(
      buildRoomPostText('Night raid', 'en', 'pvp-season', 'https://web.example/?room=AB12'),
    );
  });
});
