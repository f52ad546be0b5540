// Room texts that the client and the Room's labels share, as a ja/en pair. A Room's own language picks the
// record for its tag in a default Room name.
import { textPair } from '../text/textPairs';

export const RoomText = textPair(
  {
    updateRequired: 'Room接続にはアプリの更新が必要です。',
    languageTag: 'JP',
  },
  {
    updateRequired: 'Update required before Room connection.',
    languageTag: 'EN',
  },
);
