import { describe, expect, it } from 'vitest';
import { cleanupQuestion, deletionOutcome, nativeFeedbackText, normalizedPreview } from './screenshotCleanup';

describe('screenshot clean-up', () => {
  it('asks with the count and the size in megabytes with one decimal', () => {
    const preview = { count: 3, totalBytes: Math.round(5.2 * 1024 * 1024), names: ['a', 'b', 'c'] };
    expect(cleanupQuestion(preview, 'en')).toBe(
      'Delete 3 EFT screenshots (5.2 MB)? Move any images you want to keep to another folder first.',
    );
    expect(cleanupQuestion(preview, 'ja')).toBe(
      'EFT形式のScreenshot 3件（5.2 MB）を削除します。残したい画像は別folderへ移動してください。',
    );
  });

  it.each([
    [[], 'screenshotsDeleted', 2],
    [['b'], { deletionFailures: 1 }, 1],
  ] as const)('reads failures %j', (failures, feedback, deleted) => {
    expect(deletionOutcome(['a', 'b'], { failures })).toEqual({ ok: true, deleted, feedback });
  });

  it.each([{}, { failures: 'a' }, { failures: ['folder'] }, { failures: [1] }])(
    'treats %j as a failed step',
    (reply) => {
      expect(deletionOutcome(['a', 'b'], reply)).toEqual({ ok: false });
    },
  );

  it('keeps only names from a preview reply', () => {
    expect(normalizedPreview({ count: 2, totalBytes: 9, names: ['a', 3, 'b'] })).toEqual({
      count: 2,
      totalBytes: 9,
      names: ['a', 'b'],
    });
    expect(normalizedPreview(null)).toEqual({ count: 0, totalBytes: 0, names: [] });
  });

  it.each([
    [{ deletionFailures: 1 }, 'en', '1 file(s) could not be deleted'],
    [{ deletionFailures: 2 }, 'ja', '2件を削除できませんでした'],
    ['screenshotsDeleted', 'ja', 'Screenshotを削除しました'],
    ['noScreenshotsToDelete', 'en', 'No matching screenshots to delete'],
    ['logsScanFailed', 'en', 'Could not read the logs'],
    ['', 'en', ''],
  ] as const)('feedback %j in %s reads %j', (feedback, language, text) => {
    expect(nativeFeedbackText(feedback, language)).toBe(text);
  });
});
