// The root component: it loads the stores once, picks the platform, the language and the workspace source (LOCAL
// or the Room) once and provides them. What several mounts share (the selection, the open dialogs, the panel
// layout, the sounds) is made here; each feature below is a provider that mounts its own hooks, nested in the order
// in which each needs the one above it, and the shell, the panels, the chat and the dialogs read what they need.
import { memo, useCallback, useContext, useMemo, useRef, type MutableRefObject, type ReactNode } from 'react';
import { useEscapeKey } from '../foundation/useEscapeKey';
import { useSyncRef } from '../foundation/useLatestRef';
import type { PlatformProfile } from '../platform/platform';
import { PlatformContext } from '../platform/platformContext';
import { PreferencesContext } from '../preferences/preferencesContext';
import { usePreferences } from '../preferences/usePreferences';
import { RoomSessionProvider, type RoomSessionProviderProps } from '../room/session/RoomSessionProvider';
import { SoundsContext } from '../sounds/soundsContext';
import { useAudioUnlock, useSoundHolders, useSoundRelease } from '../sounds/useSounds';
import { useAppUpdateCheck } from '../update/appUpdateCheck';
import { LocalIntegrationProvider } from '../workspace/LocalIntegrationProvider';
import { ArmedToolContext, SelectionContext } from '../workspace/selectionContext';
import { useSelection } from '../workspace/useSelection';
import { WorkspaceSourceProvider } from '../workspace/WorkspaceSourceProvider';
import { WorkspaceViewProvider } from '../workspace/WorkspaceViewProvider';
import { AppShell } from './AppShell';
import { AppText } from './appText';
import { ChatScope } from './ChatScope';
import { DataIndexProvider } from './DataIndexProvider';
import { DataIndexStartContext } from './dataIndexContext';
import { useDataIndexStart } from './useDataIndex';
import { useTextScale } from './useTextScale';
import type { LocalPreferences } from '../preferences/preferences';
import type { WorkspaceLayout } from './useWorkspaceLayout';
import { useWorkspaceLayout } from './useWorkspaceLayout';
import { useWorkspaceUi } from './useWorkspaceUi';
import { UpdateCheckContext } from './updateCheckContext';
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

  const updateRequired = useCallback(() => latestUpdateCheck.current.kind === 'required', []);

  return (
    <PlatformContext value={capabilities}>
      <PreferencesContext value={preferencesInForce}>
        <SoundsContext value={sounds}>
          <SelectionContext value={pick.shared}>
            <ArmedToolContext value={pick.armedTool}>
              <WorkspaceUiContext value={ui}>
                <UpdateCheckContext value={updateCheck}>
                  <DataIndexStartContext value={dataIndex}>
                    <Workspace
                      updateRequired={updateRequired}
                      workspaceLayout={workspaceLayout}
                      memberLabel={AppText[preferences.language].memberLabel}
                      selectionRef={pick.selectionRef}
                      onSelectionIntent={pick.applyRoomIntent}
                      onDialogIntent={ui.applyRoomIntent}
                      setupOpen={ui.setupOpen}
                      dataIndexVersion={dataIndex.dataIndexVersion}
                      logsLoopVersion={dataIndex.logsLoopVersion}
                      onLeft={dataIndex.reloadAfterRoom}
                      latestPreferences={latestPreferences}
                    />
                  </DataIndexStartContext>
                </UpdateCheckContext>
              </WorkspaceUiContext>
            </ArmedToolContext>
          </SelectionContext>
        </SoundsContext>
      </PreferencesContext>
    </PlatformContext>
  );
}

interface WorkspaceProps extends Pick<
  RoomSessionProviderProps,
  'updateRequired' | 'memberLabel' | 'selectionRef' | 'onSelectionIntent' | 'onDialogIntent' | 'onLeft'
> {
  readonly workspaceLayout: WorkspaceLayout;
  readonly setupOpen: boolean;
  readonly dataIndexVersion: number;
  readonly logsLoopVersion: number;
  readonly latestPreferences: MutableRefObject<LocalPreferences>;
}

// The features below the root's own state, each handed only what it needs, so that a change of the armed tool, the
// selection, a dialog or the update check renders the mounts that read it and not every feature again.
const Workspace = memo(function Workspace({
  dataIndexVersion,
  logsLoopVersion,
  workspaceLayout,
  latestPreferences,
  setupOpen,
  ...session
}: WorkspaceProps) {
  // The data index's status changes only what its context's readers show.
  const features = useMemo(
    () => (
      <DataIndexMount>
        <WorkspaceViewProvider dataIndexVersion={dataIndexVersion}>
          <LocalIntegrationProvider
            latestPreferences={latestPreferences}
            logsLoopVersion={logsLoopVersion}
            setupOpen={setupOpen}
          >
            <WorkspaceSourceProvider>
              <ChatScope>
                <AppShell workspaceLayout={workspaceLayout} />
              </ChatScope>
            </WorkspaceSourceProvider>
          </LocalIntegrationProvider>
        </WorkspaceViewProvider>
      </DataIndexMount>
    ),
    [dataIndexVersion, logsLoopVersion, latestPreferences, setupOpen, workspaceLayout],
  );
  return <RoomSessionProvider {...session}>{features}</RoomSessionProvider>;
});

/** The status and its check, provided from the root's data index state. */
function DataIndexMount({ children }: { readonly children: ReactNode }) {
  const dataIndex = useContext(DataIndexStartContext);
  if (dataIndex === null) throw new Error('DataIndexMount needs the root’s DataIndexStartContext');
  return <DataIndexProvider dataIndex={dataIndex}>{children}</DataIndexProvider>;
}
