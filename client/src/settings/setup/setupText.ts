// Texts of the setup wizard's integration page. An emphasised phrase is its own text, between
// the words before and after it.
import { textPair } from '../../text/textPairs';

export const SetupText = textPair(
  {
    introTitle: '便利な自動連携機能を有効にしましょう',
    introLead: '「今どこ？」「次のタスクは？」を、同じマップで確認できます。',
    introShare: '現在位置の共有やタスク情報の自動反映を利用できます。',
    introLessInput: 'プレイ中の手入力を減らし、Roomでの連携をよりスムーズにします。',
    positionPictureAlt: 'マップに現在位置と向きを表示した例',
    positionPictureCaption: 'スクリーンショットから位置・向きを共有（表示例）',
    taskPictureAlt: 'マップにタスクピンを表示した例',
    taskPictureCaption: 'ログから有効タスクを自動表示（表示例）',
    screenshotsBefore: '連携することでスクリーンショットを撮影した際に、',
    screenshotsStrong: 'ROOMに向き・座標を共有',
    screenshotsAfter: 'することができます（OFFにすることもできます）。',
    shareSelfPosition: 'Roomで現在位置を共有',
    shareHelp:
      '参加後に撮ったスクリーンショットからゲーム内座標・向き・時刻をRoomへ共有します。画像・ファイル名は送信しません。OFFでは自分だけに表示します。',
    logsBefore: '連携することで',
    logsStrong: 'タスク進捗を読み込み、自動でROOMにピン',
    logsAfter: 'を立てます。',
    logsNote: '（一部非対応タスクあり）使用しないモードは未選択で大丈夫です。',
  },
  {
    introTitle: 'Enable helpful automatic integrations',
    introLead: 'See where your teammates are and which task to do next, on the same map.',
    introShare: 'Share your position and automatically reflect your task progress.',
    introLessInput: 'Spend less time entering information and coordinate more easily in your Room.',
    positionPictureAlt: 'Example: current position and direction on the map',
    positionPictureCaption: 'Share position and direction from screenshots (example)',
    taskPictureAlt: 'Example: task pins on the map',
    taskPictureCaption: 'Show active tasks from logs (example)',
    screenshotsBefore: 'With screenshot integration, you can ',
    screenshotsStrong: 'share your direction and coordinates with your ROOM',
    screenshotsAfter: ' when you take a screenshot (you can also turn sharing OFF).',
    shareSelfPosition: 'Share Self Position in Room',
    shareHelp:
      'Shares in-game coordinates, direction and capture time from new post-join screenshots. Images and filenames stay local. OFF shows the position only to you.',
    logsBefore: 'With log integration, ',
    logsStrong: 'read task progress and automatically place pins in your ROOM',
    logsAfter: '.',
    logsNote: '(Some tasks are not supported.) Unused modes can stay unselected.',
  },
);
