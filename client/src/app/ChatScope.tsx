// Holds the chat for everything below it: the Room's chat while in a Room, the LOCAL memo outside one. What its
// references read and act on comes from the workspace source, the selection and the view's focus.
import type { ReactNode } from 'react';
import { usePreferencesInForce } from '../preferences/preferencesContext';
import { ChatContext } from '../room/chat/chatContext';
import type { ChatWorkspace } from '../room/chat/chatReferences';
import { useChat } from '../room/chat/useChat';
import { useRoomSessionInForce } from '../room/session/roomSessionContext';
import { useLocalIntegrationInForce } from '../scanner/localIntegrationContext';
import { useSoundsInForce } from '../sounds/soundsContext';
import { useSelectionInForce } from '../workspace/selectionContext';
import { useWorkspaceSourceInForce } from '../workspace/workspaceSourceContext';
import { useWorkspaceViewInForce } from '../workspace/workspaceViewContext';

export interface ChatScopeProps {
  readonly children: ReactNode;
}

export function ChatScope({ children }: ChatScopeProps) {
  const sounds = useSoundsInForce();
  const { preferences, updatePreferences } = usePreferencesInForce();
  const room = useRoomSessionInForce();
  const source = useWorkspaceSourceInForce();
  const pick = useSelectionInForce();
  const { focusOn } = useWorkspaceViewInForce().view;
  // The scanner's notices are shown among the LOCAL memo's lines.
  const { notices } = useLocalIntegrationInForce().notices;
  // What the chat's references read and act on: Ctrl-click on the map, clicks on a reference.
  const workspace: ChatWorkspace = {
    pins: source.pins,
    tasks: source.index.tasks,
    mode: source.mode,
    mapId: source.manifest.id,
    ownName: source.ownName,
    disarmTool: pick.disarmTool,
    select: pick.selectAndDisarm,
    centreOn: (point) => focusOn({ ...point, z: point.z ?? 0 }),
  };
  const chat = useChat({
    preferences,
    updatePreferences,
    roomState: room.roomState,
    client: room.client,
    sounds,
    mutedMemberIds: room.mutedMemberIds,
    stateKind: room.roomStateKind,
    workspace,
    notices,
    refusal: room.chatRefusal,
  });
  return <ChatContext value={chat}>{children}</ChatContext>;
}
