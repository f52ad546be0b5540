// Settings dialog texts kept as a ja/en pair beside it.
import { textPair } from '../../text/textPairs';

export const SettingsDialogText = textPair(
  {
    shareSelfPosition: 'Roomで現在位置を共有',
    credits: 'クレジット',
    legal: '規約・プライバシー',
    screenshotIntro: 'スクリーンショットを撮るだけで、今いる場所と向きを仲間に伝えられます。',
    logsIntro: '進行中のタスクをマップに自動表示。仲間と回る順番を相談しやすくなります。',
    textSize: 'テキストのサイズ',
    textSizeName: 'UIテキストサイズ',
    textSizeHelp:
      'マップ上の文字は変更しません。狭い枠の操作項目は、表示を保つため拡大率に上限があります。保存後に反映されます。',
    mapSection: 'マップ',
    autoSelect: '他の参加者の位置情報Pinを自動選択',
    muteQuick: 'クイックメッセージのSEを再生しない',
    creditsThanks: '一緒に試して、改善に協力してくださった皆さんへ。',
    // The thanks section and the names in it read the same in both languages.
    specialThanks: 'Special Thanks',
    thanked: 'Halvane testers',
    soundNone: 'なし',
    soundNormal: '通常音',
    soundWarning: '警告音',
  },
  {
    shareSelfPosition: 'Share Self Position in Room',
    credits: 'Credits',
    legal: 'Terms / Privacy',
    screenshotIntro: 'Take a screenshot to show teammates where you are and which way you are facing.',
    logsIntro: 'Show your active tasks automatically and plan the order to visit them together.',
    textSize: 'Text size',
    textSizeName: 'UI text size',
    textSizeHelp:
      'Map labels are unchanged. Compact controls have safe enlargement limits to preserve their layout. Applied after saving.',
    mapSection: 'Map',
    autoSelect: "Automatically select other participants' Position Pins",
    muteQuick: 'Do not play quick-message sounds',
    creditsThanks: 'Thank you to everyone who tested Halvane and helped improve it.',
    specialThanks: 'Special Thanks',
    thanked: 'Halvane testers',
    soundNone: 'None',
    soundNormal: 'Normal',
    soundWarning: 'Warning',
  },
);

export type SettingsDialogTexts = (typeof SettingsDialogText)['ja'];
