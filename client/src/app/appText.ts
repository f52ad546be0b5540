// The root's own texts and those of its header and mobile workspace, beside them as ja/en pairs.
import { textPair } from '../text/textPairs';

export const AppText = textPair({ memberLabel: '参加者' }, { memberLabel: 'Member' });

export const MenuText = textPair(
  {
    open: 'メニュー',
    close: 'メニューを閉じる',
  },
  {
    open: 'Menu',
    close: 'Close menu',
  },
);

export const MobileText = textPair(
  {
    dock: 'マップ操作',
    communication: 'コミュニケーション',
    map: '地図',
    display: '表示',
    dismiss: 'メニューを閉じて地図に戻る',
    idle: '1本指で移動 · 2本指で拡大縮小',
    drag: 'ドラッグで範囲を指定',
    tapDelete: 'ピン・線をタップ',
    tapPlace: 'タップで設置',
  },
  {
    dock: 'Map controls',
    communication: 'Communication',
    map: 'Map',
    display: 'Display',
    dismiss: 'Close menus and return to map',
    idle: 'Drag to pan · Pinch to zoom',
    drag: 'Drag on the map',
    tapDelete: 'Tap a pin or stroke',
    tapPlace: 'Tap to place',
  },
);
