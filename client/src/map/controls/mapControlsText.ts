// Texts of the map's appearance and layer controls, beside them as a ja/en pair.
import { textPair } from '../../text/textPairs';

export const MapControlsText = textPair(
  {
    blendValue: (value: number) => `イラスト ${100 - value}% / 航空写真 ${value}%`,
    blendLabel: 'イラストと航空写真の重ね合わせ',
    transitHidden: (count: number) => `Transit ${count}件は採用地図の範囲外のため未表示`,
    spawnsHidden: (count: number) => `根拠確認中の候補 ${count}件は未表示`,
  },
  {
    blendValue: (value: number) => `Illustration ${100 - value}% / Aerial ${value}%`,
    blendLabel: 'Illustration / Aerial blend',
    transitHidden: (count: number) => `${count} Transit outside the reviewed map extent is not displayed`,
    spawnsHidden: (count: number) => `${count} candidates awaiting evidence review are not displayed`,
  },
);
