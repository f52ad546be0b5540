// The workspace's dialogs, each loaded the first time it opens and kept mounted afterwards, and the join by an invite
// in the page's address. The platform, the preferences, the texts, the Room session, the source, the scanner side,
// the data index, the sounds and which dialog is open come from the providers; the shell hands over the update check.
import { Suspense } from 'react';
import { usePlatformProfile } from '../platform/platformContext';
import { usePreferencesInForce } from '../preferences/preferencesContext';
import { useRoomSessionInForce } from '../room/session/roomSessionContext';
import { useRoomInviteFromAddress } from '../room/session/useRoomInviteFromAddress';
import { useLocalIntegrationInForce } from '../scanner/localIntegrationContext';
import type { SettingsMountProps } from '../settings/dialog/SettingsMount';
import { useSoundsInForce } from '../sounds/soundsContext';
import { useCopy } from '../text/useCopy';
import { useWorkspaceSourceInForce } from '../workspace/workspaceSourceContext';
import { useDataIndexInForce } from './dataIndexContext';
import {
  LazyRoomSessionDialogs,
  LazyRoomSettingsMount,
  LazySettingsMount,
  LazySetupWizardMount,
  LazySupportDialog,
  OnceNeeded,
} from './lazyMounts';
import { useWorkspaceUiInForce } from './workspaceUiContext';

export type DialogMountsProps = Pick<SettingsMountProps, 'update'>;

export function DialogMounts(props: DialogMountsProps) {
  const { index, manifest } = useWorkspaceSourceInForce();
  const { native, nativeState, patchNativeState } = useLocalIntegrationInForce();
  const { dataIndexStatus, refreshDataIndex } = useDataIndexInForce();
  const { preferences, updatePreferences } = usePreferencesInForce();
  const capabilities = usePlatformProfile();
  const room = useRoomSessionInForce();
  const ui = useWorkspaceUiInForce();
  const copy = useCopy();
  const sounds = useSoundsInForce();
  const updatePending = props.update.status === 'idle' || props.update.status === 'checking';
  useRoomInviteFromAddress(
    capabilities.platform,
    ui.setupOpen,
    room.roomState !== null,
    ui.joinPreview !== null,
    room.joinByInvite,
    updatePending,
  );
  return (
    <>
      <OnceNeeded needed={ui.roomDialog !== null || ui.joinPreview !== null}>
        <LazyRoomSessionDialogs
          copy={copy}
          session={room}
          preferences={preferences}
          index={index}
          currentMapId={manifest.id}
          roomDialog={ui.roomDialog}
          onCloseRoomDialog={() => ui.setRoomDialog(null)}
          joinPreview={ui.joinPreview}
        />
      </OnceNeeded>
      <OnceNeeded needed={ui.roomSettingsOpen}>
        <LazyRoomSettingsMount
          copy={copy}
          session={room}
          index={index}
          platform={capabilities.platform}
          uiLanguage={preferences.language}
          open={ui.roomSettingsOpen}
          onClose={() => ui.setRoomSettingsOpen(false)}
        />
      </OnceNeeded>
      <OnceNeeded needed={ui.settingsOpen}>
        <LazySettingsMount
          open={ui.settingsOpen}
          copy={copy}
          preferences={preferences}
          updatePreferences={updatePreferences}
          capabilities={capabilities}
          update={props.update}
          tab={ui.settingsTab}
          onTab={ui.setSettingsTab}
          onClose={() => ui.setSettingsOpen(false)}
          native={native}
          nativeState={nativeState}
          dataIndexStatus={dataIndexStatus}
          index={index}
          refreshDataIndex={refreshDataIndex}
          sounds={sounds}
          patchNativeState={patchNativeState}
          roomColor={room.ownMemberColor ?? undefined}
        />
      </OnceNeeded>
      {ui.supportOpen && (
        <Suspense fallback={null}>
          <LazySupportDialog copy={copy} onClose={() => ui.setSupportOpen(false)} />
        </Suspense>
      )}
      <OnceNeeded needed={ui.setupOpen}>
        <LazySetupWizardMount
          profile={capabilities}
          preferences={preferences}
          updatePreferences={updatePreferences}
          ui={ui}
          discoveredFolders={native.discoveredFolders}
          chooseFolder={native.chooseFolder}
          applyFolderSelection={native.applyFolderSelection}
          nativeState={nativeState}
          patchNativeState={patchNativeState}
        />
      </OnceNeeded>
    </>
  );
}
