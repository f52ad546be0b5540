// The integration's notice and clean-up texts, as a ja/en pair beside the modules that put them together.
import { textPair } from '../text/textPairs';

export const IntegrationText = textPair(
  {
    noScreenshotsToDelete: '削除対象のScreenshotはありません',
    screenshotsDeleted: 'Screenshotを削除しました',
    // Japanese runs the count into the text; English leaves a space.
    deletionFailures: (count: number, deletionFailed: string) => `${count}${deletionFailed}`,
    cleanupQuestion: (count: number, mb: string) =>
      `EFT形式のScreenshot ${count}件（${mb} MB）を削除します。残したい画像は別folderへ移動してください。`,
    noCharacterNotice:
      'このモードのキャラクターはログ連携が未選択です。設定 → PC・EFT連携でキャラクターを選択してください。',
  },
  {
    noScreenshotsToDelete: 'No matching screenshots to delete',
    screenshotsDeleted: 'Screenshots deleted',
    deletionFailures: (count: number, deletionFailed: string) => `${count} ${deletionFailed}`,
    cleanupQuestion: (count: number, mb: string) =>
      `Delete ${count} EFT screenshots (${mb} MB)? Move any images you want to keep to another folder first.`,
    noCharacterNotice: 'No log Character is selected for this mode. Select one in Settings → PC / EFT integration.',
  },
);
