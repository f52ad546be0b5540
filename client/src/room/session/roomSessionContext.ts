// The Room session, made once by RoomSessionProvider and read by every mount that shows or acts on the Room.
import { createContext, useContext } from 'react';
import type { RoomSession } from './useRoomSession';

export const RoomSessionContext = createContext<RoomSession | null>(null);

export function useRoomSessionInForce(): RoomSession {
  const session = useContext(RoomSessionContext);
  if (session === null) throw new Error('useRoomSessionInForce needs the root’s RoomSessionContext');
  return session;
}
