// The public directory's own texts, beside it as a ja/en pair.
import { textPair } from '../../text/textPairs';

export const PublicDirectoryText = textPair(
  { search: '検索', finalCheck: 'Roomの最終参加判定は接続時に行われます。' },
  { search: 'Search', finalCheck: 'Final capacity and access are validated when joining.' },
);
