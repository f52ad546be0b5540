// Support dialog texts kept as a ja/en pair beside it.
import { textPair } from '../../text/textPairs';

export const SupportDialogText = textPair(
  {
    plans:
      '今後、ご要望をアプリから送れる機能を追加する予定です。「こんな機能がほしい」「これからも使い続けたい」と思っていただけたら、開発と運用を続けるための支援をご検討いただけるとうれしいです。',
    sameFeatures: '支援の有無によって、利用できる機能に差はありません。',
    support: '支援する',
    supportHelp: '支援サービスの支援ページが外部ブラウザで開きます。',
    openFailed: '外部ブラウザを開けませんでした。',
    notNow: '今はしない',
  },
  {
    plans:
      'We plan to add a way to send feature requests from the app. If you have ideas for its future or would like to keep using it, please consider supporting continued development and operation.',
    sameFeatures: 'The same features are available whether or not you support the project.',
    support: 'Support',
    supportHelp: "The donation service's support page opens in your external browser.",
    openFailed: 'The external browser could not be opened.',
    notNow: 'Not now',
  },
);
