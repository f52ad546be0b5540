// The root component: it loads the stores once, picks the platform, the language and the workspace source (LOCAL
// or the Room) once and provides them. What several mounts share (the selection, the open dialogs, the panel
// layout, the sounds) is made here; each feature below is a provider that mounts its own hooks, nested in the order
// in which each needs the one above it, and the shell, the panels, the chat and the dialogs read what they need.
import { useCallback, useRef } from 'react';
import { useEscapeKey } from '../foundation/useEscapeKey';
import { useSyncRef } from '../foundation/useLatestRef';
import type { PlatformProfile } from '../platform/platform';
import { PlatformContext } from '../platform/platformContext';
import { PreferencesContext } from '../preferences/preferencesContext';
import { usePreferences } from '../preferences/usePreferences';
import { RoomSessionProvider } from '../room/session/RoomSessionProvider';
import { SoundsContext } from '../sounds/soundsContext';
import { useAudioUnlock, useSoundHolders, useSoundRelease } from '../sounds/useSounds';
import { useAppUpdateCheck } from '../update/appUpdateCheck';
import { LocalIntegrationProvider } from '../workspace/LocalIntegrationProvider';
import { SelectionContext } from '../workspace/selectionContext';
import { useSelection } from '../workspace/useSelection';
import { WorkspaceSourceProvider } from '../workspace/WorkspaceSourceProvider';
import { WorkspaceViewProvider } from '../workspace/WorkspaceViewProvider';
import { AppShell } from './AppShell';
import { AppText } from './appText';
import { ChatScope } from './ChatScope';
import { DataIndexProvider } from './DataIndexProvider';
import { useDataIndexStart } from './useDataIndex';
import { useTextScale } from './useTextScale';
import { useWorkspaceLayout } from './useWorkspaceLayout';
import { useWorkspaceUi } from './useWorkspaceUi';
import { WorkspaceUiContext } from './workspaceUiContext';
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
  const { preferences } = preferencesInForce;
  const dataIndex = useDataIndexStart();

  const workspaceLayout = useWorkspaceLayout(capabilities.platform);
  const latestPreferences = useRef(preferences);
  const sounds = useSoundHolders(latestPreferences);

  // The selection, the armed tool and the dialogs come first: the Room session and the map
  // workspace both act on them.
  const pick = useSelection(workspaceLayout.mobile.onToolToggled);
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

  // Effects of the app as a whole. React runs the effects of the providers and mounts below before these, so the
  // preferences ref is synced after the features ran theirs, and Escape is seen after every other key handler.
  useTextScale(preferences.uiTextSizePercent);
  useAudioUnlock(sounds);
  useSyncRef(latestPreferences, preferences);
  useSoundRelease(sounds);
  useEscapeKey(ui.escapeTargets, escapeFallback);

  return (
    <PlatformContext value={capabilities}>
      <PreferencesContext value={preferencesInForce}>
        <SoundsContext value={sounds}>
          <SelectionContext value={pick}>
            <WorkspaceUiContext value={ui}>
              <RoomSessionProvider
                updateRequired={() => latestUpdateCheck.current.kind === 'required'}
                memberLabel={AppText[preferences.language].memberLabel}
                selectionRef={pick.selectionRef}
                onDialogIntent={ui.applyRoomIntent}
                onSelectionIntent={pick.applyRoomIntent}
                onLeft={dataIndex.reloadAfterRoom}
              >
                <DataIndexProvider dataIndex={dataIndex}>
                  <WorkspaceViewProvider dataIndexVersion={dataIndex.dataIndexVersion}>
                    <LocalIntegrationProvider
                      latestPreferences={latestPreferences}
                      logsLoopVersion={dataIndex.logsLoopVersion}
                      setupOpen={ui.setupOpen}
                    >
                      <WorkspaceSourceProvider>
                        <ChatScope>
                          <AppShell updateCheck={updateCheck} workspaceLayout={workspaceLayout} />
                        </ChatScope>
                      </WorkspaceSourceProvider>
                    </LocalIntegrationProvider>
                  </WorkspaceViewProvider>
                </DataIndexProvider>
              </RoomSessionProvider>
            </WorkspaceUiContext>
          </SelectionContext>
        </SoundsContext>
      </PreferencesContext>
    </PlatformContext>
  );
}
