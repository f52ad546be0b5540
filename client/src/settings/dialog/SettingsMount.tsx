// What the root hands the settings dialog: the stored state, the native hook's actions and the
// data-index check, put into the shape the dialog reads.
import type { Copy } from '../../text/copy';
import type { PlatformProfile } from '../../platform/platform';
import type { LocalPreferences } from '../../preferences/preferences';
import type { DataIndex } from '../../data/types';
import { dataIndexEndpoints } from '../../data/dataIndexRefresh';
import { dataIndexStatusText } from '../../data/dataIndexStatus';
import type { DataIndexStatus } from '../../data/dataIndexStatus';
import type { SettingsTab } from './settingsTab';
import type { AppUpdateCheck } from '../../update/appUpdateCheck';
import type { NativeLocalState } from '../../scanner/nativeLocalState';
import type { useNativeIntegration } from '../../scanner/useNativeIntegration';
import { SettingsDialog } from './SettingsDialog';
import { nativeFeedbackText } from '../../scanner/screenshotCleanup';
import type { SoundHolders } from '../../sounds/sounds';
import { useTestSound } from '../../sounds/useSounds';

export interface SettingsMountProps {
  readonly open: boolean;
  readonly copy: Copy;
  readonly preferences: LocalPreferences;
  readonly updatePreferences: (patch: Partial<LocalPreferences>) => void;
  readonly capabilities: PlatformProfile;
  readonly update: AppUpdateCheck;
  readonly tab: SettingsTab;
  readonly onTab: (tab: SettingsTab) => void;
  readonly onClose: () => void;
  readonly native: ReturnType<typeof useNativeIntegration>;
  readonly nativeState: NativeLocalState;
  readonly dataIndexStatus: DataIndexStatus;
  readonly index: DataIndex;
  readonly refreshDataIndex: () => unknown;
  readonly sounds: SoundHolders;
  readonly patchNativeState?: (patch: Partial<NativeLocalState>) => void;
  /** The own Room colour inside a Room. */
  readonly roomColor?: string;
  /** Both endpoint settings; the deployment's unless a test hands in its own. */
  readonly endpoints?: { readonly revisionUrl: string; readonly indexUrl: string };
}

export function SettingsMount(props: SettingsMountProps) {
  const testSound = useTestSound(props.sounds);
  if (!props.open) return null;
  const { copy, native } = props;
  const endpoints = props.endpoints ?? dataIndexEndpoints();
  return (
    <SettingsDialog
      copy={copy}
      preferences={props.preferences}
      capabilities={props.capabilities}
      update={props.update}
      tab={props.tab}
      onTab={props.onTab}
      onClose={props.onClose}
      onSave={(preferences) => props.updatePreferences(preferences)}
      nativeState={props.nativeState}
      discoveredFolders={native.discoveredFolders}
      nativeFeedbackText={nativeFeedbackText(native.nativeFeedback, props.preferences.language)}
      chooseFolder={native.chooseFolder}
      applyFolderSelection={native.applyFolderSelection}
      runLogsScan={() => void native.runLogsScan()}
      dataIndexStatusText={dataIndexStatusText(props.dataIndexStatus, copy)}
      mapDataRevision={props.index.mapDataRevision}
      taskDataRevision={props.index.taskDataRevision}
      dataUpdateEnabled={endpoints.revisionUrl !== '' && endpoints.indexUrl !== ''}
      onDataUpdate={() => void props.refreshDataIndex()}
      testSound={testSound}
      patchNativeState={props.patchNativeState}
      cleanup={
        props.capabilities.platform === 'desktop'
          ? { running: native.cleanupRunning, start: () => void native.cleanupScreenshots() }
          : undefined
      }
      roomColor={props.roomColor}
    />
  );
}
