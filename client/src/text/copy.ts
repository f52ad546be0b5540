// The copy record components receive: the table of the language in force plus derived entries.
import { ParticipantMenuText, type ParticipantMenuTable } from './participantMenuText';
import type { Language } from '../preferences/preferences';
import { UiText, type UiTextTable } from './uiText';

export type Copy = UiTextTable & { readonly roomSettings: string };

const copies: Readonly<Record<Language, Copy>> = {
  ja: Object.freeze({ ...UiText.ja, roomSettings: UiText.ja.settings }),
  en: Object.freeze({ ...UiText.en, roomSettings: UiText.en.settings }),
};

/** The copy record of a language; the same object for every call, so memoised users stay stable. */
export function copyFor(language: Language): Copy {
  return copies[language];
}

export function participantCopyFor(language: Language): ParticipantMenuTable {
  return ParticipantMenuText[language];
}
