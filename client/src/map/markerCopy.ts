// Texts the map's marker elements carry, beside them as a ja/en pair.
import { textPair } from '../text/textPairs';

export const MarkerText = textPair(
  {
    onlyYou: '自分のみ',
    notSharedYet: '共有待ち',
    contributors: (count: number) => `このタスクを有効にしている参加者: ${count}`,
  },
  {
    onlyYou: 'Only you',
    notSharedYet: 'Not shared yet',
    contributors: (count: number) => `Participants with this task active: ${count}`,
  },
);
