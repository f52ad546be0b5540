// The root component: it loads the stores once, picks the platform, the language and the workspace
// source (LOCAL or the Room) once, makes what several mounts share (the selection, the open dialogs, the
// Room session, the view) and provides it; the header, the map stage, the panels, the chat and the dialogs
// below read what they need and mount their own hooks.
import { useCallback, useRef } from 'react';
import { useEscapeKey } from '../foundation/useEscapeKey';
import { useSyncRef } from '../foundation/useLatestRef';
import type { PlatformProfile } from '../platform/platform';
import { PlatformContext } from '../platform/platformContext';
import { PreferencesContext } from '../preferences/preferencesContext';
import { usePreferences } from '../preferences/usePreferences';
import { RoomSessionContext } from '../room/session/roomSessionContext';
import { useRoomSession } from '../room/session/useRoomSession';
import { useAudioUnlock, useSoundHolders, useSoundRelease } from '../sounds/useSounds';
import { useAppUpdateCheck } from '../update/appUpdateCheck';
import { useSelection } from '../workspace/useSelection';
import { SelectionContext } from '../workspace/selectionContext';
import { LocalIntegrationProvider } from '../workspace/LocalIntegrationProvider';
import { WorkspaceSourceProvider } from '../workspace/WorkspaceSourceProvider';
import { WorkspaceViewProvider } from '../workspace/WorkspaceViewProvider';
import { AppShell } from './AppShell';
import { ChatScope } from './ChatScope';
import { useDataIndexRefresh, useDataIndexStart } from './useDataIndex';
import { useTextScale } from './useTextScale';
import { useWorkspaceLayout } from './useWorkspaceLayout';
import { useWorkspaceUi } from './useWorkspaceUi';
import { WorkspaceUiContext } from './workspaceUiContext';
import { AppText } from './appText';
import './mobileLayout.css';

export interface AppProps {
  readonly capabilities: PlatformProfile;
}

export function App({ capabilities }: AppProps) {
  // Loaded once, in this order: the update check, the preferences, the data index.
  const updateCheck = useAppUpdateCheck();
  const latestUpdateCheck = useRef(updateCheck);
  latestUpdateCheck.current = updateCheck;
  const preferencesInForce = usePreferences();
  const { preferences, updatePreferences } = preferencesInForce;
  const dataIndex = useDataIndexStart();
  const language = preferences.language;

  const workspaceLayout = useWorkspaceLayout(capabilities.platform);
  const { mobile } = workspaceLayout;
  const latestPreferences = useRef(preferences);
  const sounds = useSoundHolders(latestPreferences);

  // The selection, the armed tool and the dialogs come first: the Room session and the map
  // workspace both act on them.
  const pick = useSelection(mobile.onToolToggled);
  const { disarmTool, clearSelection } = pick;
  const escapeFallback = useCallback(() => {
    disarmTool();
    clearSelection();
  }, [disarmTool, clearSelection]);
  const ui = useWorkspaceUi(
    preferences.memoMessages,
    preferences.setupCompleted,
    preferences.termsAccepted,
    escapeFallback,
  );
  const room = useRoomSession({
    platform: capabilities.platform,
    preferences,
    updatePreferences,
    updateRequired: () => latestUpdateCheck.current.kind === 'required',
    memberLabel: AppText[language].memberLabel,
    pick,
    onDialogIntent: ui.applyRoomIntent,
    sounds,
    onLeft: dataIndex.reloadAfterRoom,
  });

  // Effects of the app as a whole, and of features that render nothing: the preferences ref is synced
  // after the features above ran theirs, and Escape is seen after every other key handler.
  useTextScale(preferences.uiTextSizePercent);
  useAudioUnlock(sounds);
  useSyncRef(latestPreferences, preferences);
  const refreshDataIndex = useDataIndexRefresh(dataIndex, { roomDataIndex: room.roomDataIndex });
  useSoundRelease(sounds);
  useEscapeKey(ui.escapeTargets, escapeFallback);

  return (
    <PlatformContext value={capabilities}>
      <PreferencesContext value={preferencesInForce}>
        <RoomSessionContext value={room}>
          <SelectionContext value={pick}>
            <WorkspaceUiContext value={ui}>
              <WorkspaceViewProvider dataIndexVersion={dataIndex.dataIndexVersion}>
                <LocalIntegrationProvider
                  latestPreferences={latestPreferences}
                  logsLoopVersion={dataIndex.logsLoopVersion}
                  setupOpen={ui.setupOpen}
                  sounds={sounds}
                >
                  <WorkspaceSourceProvider sounds={sounds}>
                    <ChatScope sounds={sounds}>
                      <AppShell
                        updateCheck={updateCheck}
                        workspaceLayout={workspaceLayout}
                        dataIndexStatus={dataIndex.dataIndexStatus}
                        refreshDataIndex={refreshDataIndex}
                        sounds={sounds}
                      />
                    </ChatScope>
                  </WorkspaceSourceProvider>
                </LocalIntegrationProvider>
              </WorkspaceViewProvider>
            </WorkspaceUiContext>
          </SelectionContext>
        </RoomSessionContext>
      </PreferencesContext>
    </PlatformContext>
  );
}
