import type { LegalDocumentSet } from '../src/legal/legalDocuments';

export const legalPageDir: string;
export const LEGAL_LANGUAGES: readonly ['ja', 'en'];
export const LEGAL_KINDS: readonly ['terms', 'privacy'];
export function escapeHtml(text: string): string;
export function loadLegalDocuments(): LegalDocumentSet;
export function legalPageName(kind: 'terms' | 'privacy', language: 'ja' | 'en'): string;
export function renderLegalPage(documents: LegalDocumentSet, kind: 'terms' | 'privacy', language: 'ja' | 'en'): string;
/** File name to page text, for all four pages. */
export function renderLegalPages(documents: LegalDocumentSet): Record<string, string>;
/** Names of the stored pages that are missing or differ from the generator output. */
export function staleLegalPages(documents?: LegalDocumentSet, dir?: string): string[];
