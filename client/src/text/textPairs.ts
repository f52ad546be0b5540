// Texts that belong to one component or module sit beside it as a ja/en pair: one record per language with the
// same keys. A text that needs a number or a name is a function of it, in both languages alike.

export type PairText = string | ((...args: never[]) => string);
export type TextPair<T extends Record<string, PairText>> = Readonly<{ ja: Readonly<T>; en: Readonly<T> }>;

/** A frozen ja/en pair; the English record must have the keys of the Japanese one. */
export function textPair<T extends Record<string, PairText>>(ja: T, en: T): TextPair<T> {
  return Object.freeze({ ja: Object.freeze(ja), en: Object.freeze(en) });
}

/** The record of a language named by a loose value (a Room's language field): Japanese for 'ja', else English. */
export function pairFor<T extends Record<string, PairText>>(pair: TextPair<T>, language: string): Readonly<T> {
  return language === 'ja' ? pair.ja : pair.en;
}
