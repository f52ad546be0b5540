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
  },
  {
    sharedBy: 'Shared by',
    locations: (count: number) => `${count} location${count === 1 ? '' : 's'}`,
    sniperTitle: (label: string) => label,
    extract: 'Extract',
    noAdditionalRequirement: 'No additional requirement',
    strokePoints: (count: number) => `${count} points`,
  },
);
