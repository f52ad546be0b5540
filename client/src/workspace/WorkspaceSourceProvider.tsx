// Provides the workspace source in force to every mount below it: the LOCAL objects with their undo, the own
// position's share in a Room and the flash of newly shared tasks go into it, beside the Room session's state.
import type { ReactNode } from 'react';
import { usePreferencesInForce } from '../preferences/preferencesContext';
import { useRoomSessionInForce } from '../room/session/roomSessionContext';
import { useSelfPositionSharing } from '../room/sharing/useSelfPositionSharing';
import { useLocalIntegrationInForce } from '../scanner/localIntegrationContext';
import { playPinTypeSound } from '../sounds/sounds';
import { useSoundsInForce } from '../sounds/soundsContext';
import { useCopy } from '../text/useCopy';
import { useSelectionInForce } from './selectionContext';
import { useMapWorkspace } from './useMapWorkspace';
import { useSharedTaskFlash } from './useSharedTaskFlash';
import { useWorkspaceSource } from './useWorkspaceSource';
import { useWorkspaceViewInForce } from './workspaceViewContext';
import { WorkspaceSourceContext } from './workspaceSourceContext';

export interface WorkspaceSourceProviderProps {
  readonly children: ReactNode;
}

export function WorkspaceSourceProvider({ children }: WorkspaceSourceProviderProps) {
  const sounds = useSoundsInForce();
  const { preferences, updatePreferences } = usePreferencesInForce();
  const room = useRoomSessionInForce();
  const pick = useSelectionInForce();
  const copy = useCopy();
  const { inForce, view } = useWorkspaceViewInForce();
  const { nativeState, tasks, native } = useLocalIntegrationInForce();
  const ws = useMapWorkspace({ preferences, updatePreferences, manifest: inForce.manifest, sounds, pick, view });
  const sharing = useSelfPositionSharing({
    client: room.client,
    roomState: room.roomState,
    memberId: room.memberId,
    status: room.status,
    lastSelfPosition: nativeState.lastSelfPosition,
    screenshotBaselineKey: nativeState.screenshotBaselineKey,
    sharingEnabled: preferences.shareSelfPosition,
    autoSelectRemote: preferences.autoSelectRemoteSelfPosition,
    selectRemote: pick.selectAndDisarm,
    onRemoteMove: () => playPinTypeSound('pin', sounds),
  });
  // The flash of newly shared tasks starts with their markers.
  const taskAttentionIds = useSharedTaskFlash(
    room.arrivedSharedTaskIds,
    tasks.attentionTaskIds,
    tasks.flashTaskAttention,
  );
  const source = useWorkspaceSource({
    preferences,
    inForce,
    room,
    local: ws,
    view,
    pick,
    localTaskMarkers: tasks.taskMarkers,
    attentionTaskIds: taskAttentionIds,
    lastSelfPosition: nativeState.lastSelfPosition,
    ownArrivalTimes: native.arrivalTimes,
    sharing,
    confirmRoomMapChange: () => window.confirm(copy.roomMapChangeConfirm),
  });
  return <WorkspaceSourceContext value={source}>{children}</WorkspaceSourceContext>;
}
