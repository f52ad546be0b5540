// The task panel's own texts, beside it as a ja/en pair.
import { textPair } from '../text/textPairs';

export const TaskPanelText = textPair(
  { traderFallback: 'Trader', levelUnspecified: 'LL指定なし' },
  { traderFallback: 'Trader', levelUnspecified: 'LL unspecified' },
);
