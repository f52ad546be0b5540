// The chat's system message texts, as a ja/en pair beside the chat panel's helpers.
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
