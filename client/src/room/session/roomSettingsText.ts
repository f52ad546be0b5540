// Texts of the Room settings dialog not shared with other Room views.
import { textPair } from '../../text/textPairs';

export const RoomSettingsText = textPair(
  { reissuing: '再発行中…', inviteUrlMissing: 'Browser配信URLが未設定です' },
  { reissuing: 'Reissuing…', inviteUrlMissing: 'Browser deployment URL is not configured' },
);
