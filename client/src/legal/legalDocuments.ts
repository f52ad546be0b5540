// The terms of use and privacy notice as data. legalDocuments.json is the one source: the
// in-app view reads it here and scripts/generate-legal.mjs writes the standalone pages from it.
import source from './legalDocuments.json';
import { currentTermsVersion, type Language, type LocalPreferences } from '../preferences/preferences';

export interface LegalSection {
  readonly heading: string;
  readonly text: string;
}

export interface LegalText {
  readonly summary: string;
  readonly accept: string;
  readonly termsTitle: string;
  readonly privacyTitle: string;
  readonly terms: readonly LegalSection[];
  readonly privacy: readonly LegalSection[];
}

export interface LegalDocumentSet {
  readonly version: string;
  readonly operator: string;
  readonly contact: string;
  readonly ja: LegalText;
  readonly en: LegalText;
}

function freezeAll<T>(value: T): T {
  if (typeof value === 'object' && value !== null && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const inner of Object.values(value)) freezeAll(inner);
  }
  return value;
}

export const LegalDocuments: LegalDocumentSet = freezeAll(source satisfies LegalDocumentSet);

export function legalTextFor(language: Language): LegalText {
  return language === 'ja' ? LegalDocuments.ja : LegalDocuments.en;
}

type TermsFields = Pick<LocalPreferences, 'termsAccepted' | 'termsVersion' | 'setupCompleted'>;

/** What ticking or unticking the acceptance box stores; setup is never complete at that point. */
export function termsAcceptanceChange(accepted: boolean): TermsFields {
  return accepted
    ? { termsAccepted: true, termsVersion: currentTermsVersion, setupCompleted: false }
    : { termsAccepted: false, termsVersion: '', setupCompleted: false };
}

/** What finishing setup stores: acceptance of the version in force, and setup done. */
export function setupCompletionChange(): TermsFields {
  return { termsAccepted: true, termsVersion: currentTermsVersion, setupCompleted: true };
}
