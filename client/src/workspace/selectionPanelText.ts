// The selection card's own texts, beside it as a ja/en pair.
import { textPair } from '../text/textPairs';

export const SelectionPanelText = textPair(
  {
    sharedBy: '共有',
    locations: (count: number) => `${count}件の位置`,
    // The title of a sniper scav's card: Japanese names the kind, English keeps the spawn's own label.
    sniperTitle: (_label: string) => 'スナイパースカブ',
    extract: '脱出口',
    noAdditionalRequirement: '追加条件なし',
    strokePoints: (count: number) => `${count}点`,
    shareOff: '自分のみ：設定 → PC・EFT連携で「Roomで現在位置を共有」をONにして保存してください。',
    shareShared: 'Roomに共有済み',
    sharePending: '共有待ち：まだRoomへの反映を確認できていません。接続状態を確認してください。',
    evidenceUnverified:
      'このスナイパースカブは根拠未確認です。NPCの種類や出現地点を確認できていない候補であり、出現・現在の生存を示すものではありません。',
    evidenceCorroborated: '撃破可能なスナイパースカブの出現候補地点です。出現・現在の生存を示すものではありません。',
    coordinateEvidence: '参照元の座標をそのまま表示しています。地図画像の範囲外にある地点です。',
  },
  {
    sharedBy: 'Shared by',
    locations: (count: number) => `${count} location${count === 1 ? '' : 's'}`,
    sniperTitle: (label: string) => label,
    extract: 'Extract',
    noAdditionalRequirement: 'No additional requirement',
    strokePoints: (count: number) => `${count} points`,
    shareOff: 'Only you: enable and save “Share Self Position in Room” in Settings → PC / EFT integration.',
    shareShared: 'Shared with the Room',
    sharePending: 'Not shared yet: waiting for the Room to acknowledge this capture. Check your connection.',
    evidenceUnverified:
      'This Sniper Scav is unverified. Its NPC type and spawn location have not been corroborated; it does not indicate a confirmed spawn or live presence.',
    evidenceCorroborated:
      'A possible spawn location for a killable Sniper Scav; not a guarantee of spawning or live presence.',
    coordinateEvidence: 'Shown at the unchanged source coordinate, outside the map artwork.',
  },
);
