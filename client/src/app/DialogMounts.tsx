// The workspace's dialogs, each loaded the first time it opens and kept mounted afterwards, and the join by an invite
// in the page's address. What several of them share (the index in force, the scanner state) is handed over once
// here; the platform, the preferences, the texts, the Room session and which dialog is open come from the root's
// providers.
import { Suspense } from 'react';
import type { NativeLocalState } from '../scanner/nativeLocalState';
import { usePlatformProfile } from '../platform/platformContext';
import { usePreferencesInForce } from '../preferences/preferencesContext';
import { useRoomSessionInForce } from '../room/session/roomSessionContext';
import { useRoomInviteFromAddress } from '../room/session/useRoomInviteFromAddress';
import type { SettingsMountProps } from '../settings/dialog/SettingsMount';
import { useCopy } from '../text/useCopy';
import {
  LazyRoomSessionDialogs,
  LazyRoomSettingsMount,
  LazySettingsMount,
  LazySetupWizardMount,
  LazySupportDialog,
  OnceNeeded,
} from './lazyMounts';
import { useWorkspaceUiInForce } from './workspaceUiContext';

/** What the settings dialog takes as it stands; the rest serves several dialogs. */
type SharedSettingsProps = Pick<
  SettingsMountProps,
  'update' | 'index' | 'native' | 'nativeState' | 'dataIndexStatus' | 'refreshDataIndex' | 'sounds'
>;

export interface DialogMountsProps extends SharedSettingsProps {
  readonly currentMapId: string;
  readonly patchNativeState: (patch: Partial<NativeLocalState>) => void;
}

export function DialogMounts(props: DialogMountsProps) {
  const { index, native, nativeState, patchNativeState } = props;
  const { preferences, updatePreferences } = usePreferencesInForce();
  const capabilities = usePlatformProfile();
  const room = useRoomSessionInForce();
  const ui = useWorkspaceUiInForce();
  const copy = useCopy();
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
          currentMapId={props.currentMapId}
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
          dataIndexStatus={props.dataIndexStatus}
          index={index}
          refreshDataIndex={props.refreshDataIndex}
          sounds={props.sounds}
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
