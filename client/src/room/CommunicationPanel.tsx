// The left panel: the Room's participants (or the way into a Room) above the chat.
import type { DataIndex } from '../data/types';
import { usePlatformProfile } from '../platform/platformContext';
import { usePreferencesInForce } from '../preferences/preferencesContext';
import { useCopy } from '../text/useCopy';
import { ChatSection } from './chat/ChatSection';
import { useChatInForce } from './chat/chatContext';
import { RoomParticipantsSection } from './session/RoomParticipantsSection';
import { useRoomSessionInForce } from './session/roomSessionContext';

export interface CommunicationPanelProps {
  /** The data index in force. */
  readonly index: DataIndex;
  readonly mobileLayout: boolean;
  readonly onOpenRoomSettings: () => void;
  readonly onCreateRoom: () => void;
}

export function CommunicationPanel({ index, mobileLayout, ...open }: CommunicationPanelProps) {
  const { preferences } = usePreferencesInForce();
  const { platform } = usePlatformProfile();
  const session = useRoomSessionInForce();
  const chat = useChatInForce();
  const copy = useCopy();
  return (
    <>
      <RoomParticipantsSection
        copy={copy}
        platform={platform}
        preferences={preferences}
        session={session}
        index={index}
        onFeedback={chat.setFeedback}
        onOpenRoomSettings={open.onOpenRoomSettings}
        onCreateRoom={open.onCreateRoom}
      />
      <ChatSection copy={copy} preferences={preferences} chat={chat} mobileLayout={mobileLayout} />
    </>
  );
}
