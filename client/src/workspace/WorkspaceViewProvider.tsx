// Provides the data, map and mode in force, which follow the Room while in one, and the view of them that LOCAL and
// the Room share: the floor per map, the layer toggles, the aerial choice, the fit and the focus.
import { useMemo, type ReactNode } from 'react';
import { usePreferencesInForce } from '../preferences/preferencesContext';
import { useRoomSessionInForce } from '../room/session/roomSessionContext';
import { useSelectionInForce } from './selectionContext';
import { useDataInForce } from './useDataInForce';
import { useWorkspaceView } from './useWorkspaceView';
import { WorkspaceViewContext } from './workspaceViewContext';

export interface WorkspaceViewProviderProps {
  /** Bumped when the program-wide index in force is replaced. */
  readonly dataIndexVersion: number;
  readonly children: ReactNode;
}

export function WorkspaceViewProvider({ dataIndexVersion, children }: WorkspaceViewProviderProps) {
  const { preferences } = usePreferencesInForce();
  const room = useRoomSessionInForce();
  const pick = useSelectionInForce();
  const inForce = useDataInForce(
    room.roomState,
    room.roomDataIndex,
    preferences.selectedMapId,
    preferences.defaultMode,
    dataIndexVersion,
  );
  const view = useWorkspaceView({ preferences, ...inForce, pick });
  const value = useMemo(() => ({ inForce, view }), [inForce, view]);
  return <WorkspaceViewContext value={value}>{children}</WorkspaceViewContext>;
}
