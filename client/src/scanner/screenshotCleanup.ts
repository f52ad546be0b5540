// The screenshot clean-up as plain data: what the preview found, the question put to the
// user, and what a deletion reply means. The hook sends the requests and asks; this decides.
import type { Language } from '../preferences/preferences';
import { copyFor } from '../text/copy';
import { IntegrationText } from './integrationText';
import type { ScreenshotCleanupPreview } from './localCore';

/** The one feedback line of the integration: a failure or clean-up outcome. */
export type NativeFeedback =
  | ''
  | 'nativeFolderFailed'
  | 'screenshotWatcherFailed'
  | 'logsScanFailed'
  | 'screenshotCleanupFailed'
  | 'noScreenshotsToDelete'
  | 'screenshotsDeleted'
  | { readonly deletionFailures: number };

export function nativeFeedbackText(feedback: NativeFeedback, language: Language): string {
  const copy = copyFor(language);
  if (feedback === '') return '';
  if (typeof feedback === 'object') {
    return IntegrationText[language].deletionFailures(feedback.deletionFailures, copy.deletionFailed);
  }
  // Clean-up outcomes without a key of their own in the shared texts.
  if (feedback === 'noScreenshotsToDelete' || feedback === 'screenshotsDeleted')
    return IntegrationText[language][feedback];
  return copy[feedback];
}

/** Megabytes with one decimal, as the question names them. */
export function cleanupMegabytes(totalBytes: number): string {
  return (totalBytes / 1024 / 1024).toFixed(1);
}

export function cleanupQuestion(preview: ScreenshotCleanupPreview, language: Language): string {
  const mb = cleanupMegabytes(preview.totalBytes);
  return IntegrationText[language].cleanupQuestion(preview.count, mb);
}

/** A preview reply made safe to act on: only names, and the count and size as numbers. */
export function normalizedPreview(data: unknown): ScreenshotCleanupPreview {
  const record = typeof data === 'object' && data !== null ? (data as Record<string, unknown>) : {};
  const names = Array.isArray(record.names)
    ? record.names.filter((name): name is string => typeof name === 'string')
    : [];
  const count = typeof record.count === 'number' && Number.isFinite(record.count) ? record.count : names.length;
  const totalBytes =
    typeof record.totalBytes === 'number' && Number.isFinite(record.totalBytes) ? record.totalBytes : 0;
  return { count, totalBytes, names };
}

export type DeletionOutcome =
  { readonly ok: true; readonly deleted: number; readonly feedback: NativeFeedback } | { readonly ok: false };

/**
 * What a deletion reply means for the names that were asked for. A failure that names no
 * asked-for file (the scanner refusing the folder itself) is a failure of the whole step.
 */
export function deletionOutcome(asked: readonly string[], data: unknown): DeletionOutcome {
  const record = typeof data === 'object' && data !== null ? (data as Record<string, unknown>) : {};
  if (!Array.isArray(record.failures)) return { ok: false };
  const askedSet = new Set(asked);
  const failures = record.failures.filter((name): name is string => typeof name === 'string');
  if (failures.length !== record.failures.length || failures.some((name) => !askedSet.has(name))) return { ok: false };
  const failed = new Set(failures);
  const deleted = asked.filter((name) => !failed.has(name)).length;
  return {
    ok: true,
    deleted,
    feedback: failures.length > 0 ? { deletionFailures: failures.length } : 'screenshotsDeleted',
  };
}
