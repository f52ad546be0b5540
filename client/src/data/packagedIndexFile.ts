// The one file a build ships the packaged index in: written as JSON text, and that very text checked by the
// validator, so the page needs to check only that it got these bytes (by their digest).
import { BUNDLED_INDEX_INVALID_ERROR, hasPackagedIndexShape, type PackagedIndexLoad } from './packagedIndexRecord.ts';
import { isValidDataIndex } from './validator.ts';

/**
 * The file's text; fails with the start-up failure text when the validator rejects what the text holds. Every
 * character past ASCII is written as its JSON escape: the page decodes and parses pure ASCII text far quicker.
 */
export function packagedIndexFileText(load: PackagedIndexLoad): string {
  const text = JSON.stringify({
    index: load.index,
    artworkCredits: load.artworkCredits,
    aerialCredits: load.aerialCredits,
  }).replace(/[\u0080-\uffff]/g, (char) => `\\u${char.charCodeAt(0).toString(16).padStart(4, '0')}`);
  // Judged as the page will read it, not as the objects it was written from.
  const written: unknown = JSON.parse(text);
  if (!hasPackagedIndexShape(written) || !isValidDataIndex(written.index)) throw new Error(BUNDLED_INDEX_INVALID_ERROR);
  return text;
}
