// Text that other members control, made safe to show: direction controls (which can make
// "\u202Eevil" read as "live"), direction marks and the invisible spaces that make two names
// look alike are dropped. Joiners are kept, so emoji and scripts that need them still show
// as written; tag characters (subdivision flags) likewise.

// ALM; ZWSP; LRM, RLM; LRE, RLE, PDF, LRO, RLO; word joiner and the invisible operators;
// LRI, RLI, FSI, PDI; Mongolian vowel separator; BOM.
const HIDDEN_CONTROLS = /[\u061C\u200B\u200E\u200F\u202A-\u202E\u2060-\u2064\u2066-\u2069\u180E\uFEFF]/g;

/** The text as it is shown for another member: stored and sent text keeps every character. */
export function neutralizeBidi(text: string): string {
  return text.replace(HIDDEN_CONTROLS, '');
}

/** True when the text holds invisible format characters (zero-width spaces and joiners, bidi controls, BOM, soft hyphen). */
export function hasInvisibleFormatting(text: string): boolean {
  return /\p{Cf}/u.test(text);
}
