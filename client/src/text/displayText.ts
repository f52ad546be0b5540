// Text that other members control, made safe to show: direction overrides,
// embeddings and isolates (which can make "\u202Eevil" read as "live") are
// dropped. Other characters are kept, joiners included, so emoji and scripts
// that need them still show as written.

// LRE, RLE, PDF, LRO, RLO and LRI, RLI, FSI, PDI.
const BIDI_CONTROLS = /[\u202A-\u202E\u2066-\u2069]/g;

export function neutralizeBidi(text: string): string {
  return text.replace(BIDI_CONTROLS, '');
}

/** True when the text holds invisible format characters (zero-width spaces and joiners, bidi controls, BOM, soft hyphen). */
export function hasInvisibleFormatting(text: string): boolean {
  return /\p{Cf}/u.test(text);
}
