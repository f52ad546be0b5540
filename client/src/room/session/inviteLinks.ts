// The invite link and the share post of a Room.
import { desktopAssetHost } from '../../platform/desktopBridge';
import type { GameMode } from '../types';
import type { Platform } from '../../platform/platform';
import { languageName } from '../../text/languageNames';
import { pairFor, textPair } from '../../text/textPairs';

export const webBaseUrlSetting = 'VITE_HALVANE_WEB_BASE_URL';
export const postIntentOrigin = 'https://x.com';

export interface InviteUrlContext {
  readonly platform: Platform;
  readonly configuredBase: string | undefined;
  readonly browserLocation: string | undefined;
}

const loopbackHosts = new Set(['localhost', '127.0.0.1', '[::1]']);

/** The configured web base, else (browser only) the page's address; empty when unusable. */
export function buildInviteUrl(
  inviteCode: string,
  context: InviteUrlContext,
  shellHost: string = desktopAssetHost,
): string {
  if (inviteCode === '') return '';
  const configured = context.configuredBase?.trim() ?? '';
  const base = configured !== '' ? configured : context.platform === 'browser' ? (context.browserLocation ?? '') : '';
  if (base === '') return '';
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    return '';
  }
  const secure = url.protocol === 'https:' || (url.protocol === 'http:' && loopbackHosts.has(url.hostname));
  if (!secure || url.username !== '' || url.password !== '') return '';
  const host = url.hostname.toLowerCase();
  const shell = shellHost.toLowerCase();
  if (host === shell || host.endsWith(`.${shell}`)) return '';
  url.search = new URLSearchParams({ room: inviteCode }).toString();
  url.hash = '';
  return url.href;
}

export function configuredWebBase(): string | undefined {
  return (import.meta.env as Record<string, string | undefined>)[webBaseUrlSetting];
}

// The share post reads the same whatever the Room's language: its mode names and hashtags are fixed.
const postText = {
  modeSeason: 'PvP Season',
  modePve: 'PvE',
  modePvp: 'PvP',
  hashtags: '#タルコフ募集 #Halvane #タルコフ #EscapefromTarkov',
};
export const RoomPostText = textPair(postText, { ...postText });

export function buildRoomPostText(name: string, language: string, mode: GameMode, inviteUrl: string): string {
  const text = pairFor(RoomPostText, language);
  const modeText = mode === 'pvp-season' ? text.modeSeason : mode === 'pve' ? text.modePve : text.modePvp;
  return [`${name},${languageName(language)},${modeText}`, text.hashtags, inviteUrl].join('\n');
}

export function buildRoomPostUrl(name: string, language: string, mode: GameMode, inviteUrl: string): string {
  const url = new URL('/intent/post', postIntentOrigin);
  url.searchParams.set('text', buildRoomPostText(name, language, mode, inviteUrl));
  return url.href;
}
