// Pure helpers of the chat panel: system message texts, clock times, links and incoming sounds.
import type { ChatMessage, SoundKind } from '../../preferences/memoMessages';
import type { Language } from '../../preferences/preferences';
import { hasInvisibleFormatting, neutralizeBidi } from '../../text/displayText';
import { LanguageNameText } from '../../text/languageNames';
import { ChatSystemText } from './chatSystemText';

export type SystemMessageLike = Pick<ChatMessage, 'text' | 'systemEvent' | 'systemParams'>;

export function systemMessageText(message: SystemMessageLike, language: Language): string {
  const params = message.systemParams ?? {};
  const name = neutralizeBidi(params.name ?? '');
  const text = ChatSystemText[language];
  switch (message.systemEvent) {
    case 'member.joined':
      return text.joined(name);
    case 'member.left':
      return text.left(name);
    case 'member.kicked':
      return text.kicked(name);
    case 'member.profile.updated': {
      const oldName = params.oldName !== undefined ? neutralizeBidi(params.oldName) : name;
      const newName = params.newName !== undefined ? neutralizeBidi(params.newName) : name;
      return text.renamed(oldName, newName);
    }
    case 'leader.changed':
      return text.leaderChanged(name);
    case 'room.ended':
      return text.roomEnded;
    default:
      return message.text;
  }
}

export function formatClockTime(time: string, language: Language): string {
  const date = new Date(time);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleTimeString(LanguageNameText[language].locale, {
    hour: '2-digit',
    minute: '2-digit',
    hour12: language !== 'ja',
  });
}

export type TextPart =
  | { readonly kind: 'text'; readonly text: string }
  | { readonly kind: 'link'; readonly text: string; readonly href: string };

// Up to white space or "<"; Japanese closing brackets and sentence marks also
// end an address, since a sentence often runs on right after one.
const urlPattern = /https?:\/\/[^\s<」』】）、。！？]*/gi;

// Punctuation that ends a sentence rather than an address.
const TRAILING = new Set([
  '.',
  ',',
  ';',
  ':',
  '!',
  '?',
  "'",
  '"',
  '*',
  '、',
  '。',
  '，',
  '．',
  '！',
  '？',
  '」',
  '』',
  '】',
  '）',
]);
const CLOSING: Record<string, string> = { ')': '(', ']': '[', '}': '{', '>': '<' };

function count(text: string, ch: string): number {
  let n = 0;
  for (const c of text) if (c === ch) n += 1;
  return n;
}

/** The address part of a match: trailing punctuation, and closing brackets the address does not open, stay outside. */
export function trimLinkEnd(candidate: string): string {
  let end = candidate;
  for (;;) {
    const last = end.slice(-1);
    if (TRAILING.has(last)) end = end.slice(0, -1);
    else if (last in CLOSING && count(end, last) > count(end, CLOSING[last])) end = end.slice(0, -1);
    else return end;
  }
}

function webUrl(candidate: string): string | null {
  try {
    const url = new URL(candidate);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

/**
 * Whether showing `text` as a link to `href` would mislead: a user name or
 * password puts another host name in front of the real one, and invisible or
 * direction characters make the text read differently from the address.
 */
function misleads(text: string, href: string): boolean {
  const url = new URL(href);
  return url.username !== '' || url.password !== '' || hasInvisibleFormatting(text);
}

/**
 * Splits a text into plain parts and web links; a match that does not parse,
 * or whose text would mislead about where it leads, stays plain text. Direction
 * overrides are dropped from everything shown.
 */
export function linkifyText(text: string): TextPart[] {
  const parts: TextPart[] = [];
  let last = 0;
  const push = (part: TextPart) => {
    const shown = { ...part, text: neutralizeBidi(part.text) };
    const previous = parts[parts.length - 1];
    if (shown.kind === 'text' && previous?.kind === 'text')
      parts[parts.length - 1] = { kind: 'text', text: previous.text + shown.text };
    else if (shown.text !== '') parts.push(shown);
  };
  for (const match of text.matchAll(urlPattern)) {
    const start = match.index ?? 0;
    push({ kind: 'text', text: text.slice(last, start) });
    const candidate = trimLinkEnd(match[0]);
    const href = webUrl(candidate);
    push(
      href === null || misleads(candidate, href)
        ? { kind: 'text', text: candidate }
        : { kind: 'link', text: candidate, href },
    );
    last = start + candidate.length;
  }
  push({ kind: 'text', text: text.slice(last) });
  return parts;
}

export type IncomingChatMessage = Pick<ChatMessage, 'messageId' | 'kind' | 'memberId' | 'sound'>;

export interface ChatSoundPreferences {
  readonly seEnabled: boolean;
  readonly muteQuickMessageSounds: boolean;
}

/** Sounds of quick messages not seen before; the first state after joining plays nothing. */
export function incomingChatSounds(
  seenIds: ReadonlySet<string> | null,
  chat: readonly IncomingChatMessage[],
  kind: string,
  preferences: ChatSoundPreferences,
  mutedIds: ReadonlySet<string>,
): SoundKind[] {
  if (seenIds === null || kind === 'initial' || !preferences.seEnabled || preferences.muteQuickMessageSounds) return [];
  const sounds: SoundKind[] = [];
  for (const message of chat) {
    if (
      message.kind !== 'user' ||
      !message.memberId ||
      mutedIds.has(message.memberId) ||
      seenIds.has(message.messageId)
    )
      continue;
    if (message.sound === 'normal' || message.sound === 'warning') sounds.push(message.sound);
  }
  return sounds;
}

/** Messages ordered by their creation time compared as text; equal times keep their order. */
export function orderedByCreation<T extends { readonly createdAt: string }>(messages: readonly T[]): T[] {
  return [...messages].sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0));
}
