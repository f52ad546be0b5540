// Provides the scanner side bound to the workspace in force: its scans read the data, map and mode in force and
// the own member id, and its task markers follow the selection and the floor.
import type { MutableRefObject, ReactNode } from 'react';
import { usePlatformProfile } from '../platform/platformContext';
import type { LocalPreferences } from '../preferences/preferences';
import { usePreferencesInForce } from '../preferences/preferencesContext';
import { useRoomSessionInForce } from '../room/session/roomSessionContext';
import { LocalIntegrationContext } from '../scanner/localIntegrationContext';
import { useLocalIntegration } from '../scanner/useLocalIntegration';
import { useSoundsInForce } from '../sounds/soundsContext';
import { useSelectionInForce } from './selectionContext';
import { useWorkspaceViewInForce } from './workspaceViewContext';

export interface LocalIntegrationProviderProps {
  readonly latestPreferences: MutableRefObject<LocalPreferences>;
  readonly logsLoopVersion: number;
  /** The no-Character notice waits while the setup wizard is open. */
  readonly setupOpen: boolean;
  readonly children: ReactNode;
}

export function LocalIntegrationProvider({ children, ...props }: LocalIntegrationProviderProps) {
  const { platform } = usePlatformProfile();
  const { preferences, updatePreferences } = usePreferencesInForce();
  const room = useRoomSessionInForce();
  const pick = useSelectionInForce();
  const { inForce, view } = useWorkspaceViewInForce();
  const integration = useLocalIntegration({
    platform,
    preferences,
    latestPreferences: props.latestPreferences,
    updatePreferences,
    logsLoopVersion: props.logsLoopVersion,
    index: inForce.index,
    manifest: inForce.manifest,
    mode: inForce.mode,
    memberId: room.memberId,
    selection: pick.selection,
    floorId: view.floorId,
    disarmTool: pick.disarmTool,
    sounds: useSoundsInForce(),
    setupOpen: props.setupOpen,
  });
  return <LocalIntegrationContext value={integration}>{children}</LocalIntegrationContext>;
}
