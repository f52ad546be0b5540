// Wires the wizard to the root's stores: every entry is stored at once, Start and Skip close it.
import { setupCompletionChange, termsAcceptanceChange } from '../../legal/legalDocuments';
import type { PlatformProfile } from '../../platform/platform';
import type { LocalPreferences } from '../../preferences/preferences';
import type { NativeFolderKind } from '../../scanner/localCore';
import type { DiscoveredFolders } from '../../scanner/useNativeIntegration';
import type { NativeLocalState } from '../../scanner/nativeLocalState';
import { SetupWizard } from './SetupWizard';
import { isLastSetupStep, isSetupComplete, nextSetupStep, previousSetupStep } from './setupSteps';

export interface SetupWizardState {
  readonly setupOpen: boolean;
  readonly setSetupOpen: (open: boolean) => void;
  readonly setupStep: number;
  readonly setSetupStep: (step: number) => void;
  readonly setupTermsAccepted: boolean;
  readonly setSetupTermsAccepted: (accepted: boolean) => void;
}

export interface SetupWizardMountProps {
  readonly profile: PlatformProfile;
  readonly preferences: LocalPreferences;
  readonly updatePreferences: (patch: Partial<LocalPreferences>) => void;
  readonly ui: SetupWizardState;
  readonly discoveredFolders: DiscoveredFolders;
  readonly chooseFolder: (kind: NativeFolderKind, current: string) => unknown;
  readonly applyFolderSelection: (kind: NativeFolderKind, path: string) => void;
  readonly nativeState: NativeLocalState;
  readonly patchNativeState: (patch: Partial<NativeLocalState>) => void;
}

export function SetupWizardMount(props: SetupWizardMountProps) {
  const { profile, preferences, updatePreferences, ui, discoveredFolders, chooseFolder, applyFolderSelection } = props;
  if (!ui.setupOpen) return null;
  const finishSetup = () => {
    if (!isSetupComplete({ termsAccepted: ui.setupTermsAccepted, displayName: preferences.displayName })) return;
    updatePreferences(setupCompletionChange());
    ui.setSetupOpen(false);
  };
  return (
    <SetupWizard
      profile={profile}
      preferences={preferences}
      step={ui.setupStep}
      termsAccepted={ui.setupTermsAccepted}
      discoveredFolders={discoveredFolders}
      nativeState={props.nativeState}
      onPatchNativeState={props.patchNativeState}
      onLanguage={(language) => updatePreferences({ language })}
      onTerms={(accepted) => {
        ui.setSetupTermsAccepted(accepted);
        updatePreferences(termsAcceptanceChange(accepted));
      }}
      onName={(displayName) => updatePreferences({ displayName })}
      onColor={(color) => updatePreferences({ color })}
      onMode={(defaultMode) => updatePreferences({ defaultMode })}
      onShareSelfPosition={(shareSelfPosition) => updatePreferences({ shareSelfPosition })}
      onChooseFolder={(kind, current) => void chooseFolder(kind, current)}
      onUseDetectedFolder={applyFolderSelection}
      onNext={() => ui.setSetupStep(nextSetupStep(ui.setupStep))}
      onBack={() => ui.setSetupStep(previousSetupStep(ui.setupStep))}
      onSkip={() => {
        if (!isLastSetupStep(ui.setupStep)) return;
        updatePreferences({ setupCompleted: true });
        ui.setSetupOpen(false);
      }}
      onStart={finishSetup}
    />
  );
}
