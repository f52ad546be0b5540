// Each interface language named in itself (and its mark in the header's switch): every language menu and a
// Room's labels show these, whatever language the interface is in. Each also has the locale its dates and times
// are written in.
import type { Language } from '../preferences/preferences';
import { pairFor, textPair } from './textPairs';

/** The interface languages in the order the menus list them. */
export const languages: readonly Language[] = ['ja', 'en'];

export const LanguageNameText = textPair(
  { name: '日本語', flag: '🇯🇵', short: 'JP', locale: 'ja-JP' },
  { name: 'English', flag: '🇺🇸', short: 'US', locale: 'en-US' },
);

/** The name of a language in itself; a loose value (a Room's language field) other than 'ja' names English. */
export const languageName = (language: string): string => pairFor(LanguageNameText, language).name;
