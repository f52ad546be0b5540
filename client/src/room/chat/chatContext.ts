// The chat in force (the Room's, or the LOCAL memo), shared by the left panel and the map's Ctrl-click references.
import { createContext, useContext } from 'react';
import type { ChatState } from './useChat';

export const ChatContext = createContext<ChatState | null>(null);

export function useChatInForce(): ChatState {
  const chat = useContext(ChatContext);
  if (chat === null) throw new Error('useChatInForce needs a ChatScope above it');
  return chat;
}
