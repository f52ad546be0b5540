// The root's own texts, beside it as a ja/en pair.
import { textPair } from '../text/textPairs';

export const AppText = textPair({ memberLabel: '参加者' }, { memberLabel: 'Member' });
