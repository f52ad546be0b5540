// The chat's texts, as ja/en pairs beside the chat panel and its helpers: system messages, and the panel's own.
import { textPair } from '../../text/textPairs';

export const ChatSystemText = textPair(
  {
    joined: (name: string) => `${name} がRoomに参加しました`,
    left: (name: string) => `${name} がRoomから退出しました`,
    kicked: (name: string) => `${name} がRoomから退出させられました`,
    renamed: (oldName: string, newName: string) => `「${oldName}」が「${newName}」に変更しました。`,
    leaderChanged: (name: string) => `${name} がRoomリーダーになりました`,
    roomEnded: 'Roomが終了しました',
  },
  {
    joined: (name: string) => `${name} joined the Room`,
    left: (name: string) => `${name} left the Room`,
    kicked: (name: string) => `${name} was removed from the Room`,
    renamed: (oldName: string, newName: string) => `${oldName} changed their name to ${newName}.`,
    leaderChanged: (name: string) => `${name} is now the Room leader`,
    roomEnded: 'The Room ended',
  },
);

export const ChatPanelText = textPair(
  {
    soundMark: 'SE付きクイックメッセージ',
    backToLatest: '最新に戻る↓',
    pinOnOtherMap: '別のMapにあるPinです',
  },
  {
    soundMark: 'Quick message with sound',
    backToLatest: 'Back to latest ↓',
    pinOnOtherMap: 'This Pin is on another Map',
  },
);
