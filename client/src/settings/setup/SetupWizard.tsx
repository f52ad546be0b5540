// The first-start wizard: language and terms, profile, then folders (desktop) or the Windows-app page.
import { useEffect, useRef } from 'react';
import { copyFor } from '../../text/copy';
import { LegalDocumentsView } from '../../legal/LegalView';
import { legalTextFor } from '../../legal/legalDocuments';
import type { PlatformProfile } from '../../platform/platform';
import { isValidDisplayName, type GameMode, type Language, type LocalPreferences } from '../../preferences/preferences';
import { BrowserSetupReady } from '../../update/BrowserSetupReady';
import type { NativeFolderKind } from '../../scanner/localCore';
import type { DiscoveredFolders } from '../../scanner/useNativeIntegration';
import { FolderField } from '../dialog/FolderField';
import { CharacterModeChooser } from '../dialog/CharacterModeChooser';
import { SetupText } from './setupText';
import type { NativeLocalState } from '../../scanner/nativeLocalState';
import setupPositionPicture from './pictures/setup-position.png';
import setupTaskPicture from './pictures/setup-task.png';
import './setup.css';
import { canAdvanceSetupStep, isLastSetupStep, setupPageForStep, SETUP_STEPS } from './setupSteps';
import { languageName, languages } from '../../text/languageNames';

const NAME_LIMIT = 20;

export interface SetupWizardProps {
  readonly profile: PlatformProfile;
  readonly preferences: LocalPreferences;
  readonly step: number;
  readonly termsAccepted: boolean;
  readonly discoveredFolders: DiscoveredFolders;
  readonly nativeState: NativeLocalState;
  readonly onPatchNativeState: (patch: Partial<NativeLocalState>) => void;
  readonly onLanguage: (language: Language) => void;
  readonly onTerms: (accepted: boolean) => void;
  readonly onName: (name: string) => void;
  readonly onColor: (color: string) => void;
  readonly onMode: (mode: GameMode) => void;
  readonly onShareSelfPosition: (share: boolean) => void;
  readonly onChooseFolder: (kind: NativeFolderKind, current: string) => void;
  readonly onUseDetectedFolder: (kind: NativeFolderKind, path: string) => void;
  readonly onNext: () => void;
  readonly onBack: () => void;
  readonly onSkip: () => void;
  readonly onStart: () => void;
}

export function SetupWizard(props: SetupWizardProps) {
  const { profile, preferences, step, termsAccepted } = props;
  const language = preferences.language;
  const copy = copyFor(language);
  const page = setupPageForStep(step, profile.platform);
  const canAdvance = canAdvanceSetupStep(page, { termsAccepted, displayName: preferences.displayName });
  const integrations = step === 3 && profile.canPickNativeFolders;
  const nameInput = useRef<HTMLInputElement | null>(null);
  useEffect(() => {
    if (page === 2) nameInput.current?.focus();
  }, [page]);

  return (
    <div className="modal-backdrop setup-backdrop">
      <div
        className={`setup-modal setup-map-modal${integrations ? ' is-integrations' : ''}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby="setup-title"
      >
        <div className="setup-progress">
          {copy.step} {step} / {SETUP_STEPS}
        </div>
        <h2 id="setup-title">{copy.setupTitle}</h2>
        {page === 1 && <TermsPage {...props} />}
        {page === 2 && (
          <div className="setup-profile">
            <label>
              {copy.displayName}
              <input
                ref={nameInput}
                value={preferences.displayName}
                onChange={(event) => props.onName(Array.from(event.target.value).slice(0, NAME_LIMIT).join(''))}
              />
            </label>
            {!isValidDisplayName(preferences.displayName) && <p className="field-error">{copy.invalidName}</p>}
            <label>
              {copy.color}
              <input type="color" value={preferences.color} onChange={(event) => props.onColor(event.target.value)} />
              <span className="color-text">{preferences.color}</span>
            </label>
            <label>
              {copy.setupMode}
              <select
                value={preferences.defaultMode}
                onChange={(event) => props.onMode(event.target.value as GameMode)}
              >
                <option value="pvp-season">{copy.modeSeason}</option>
                <option value="pve">{copy.modePve}</option>
                <option value="pvp">{copy.modePvp}</option>
              </select>
            </label>
          </div>
        )}
        {page === 3 &&
          (profile.canPickNativeFolders ? <IntegrationPage {...props} /> : <BrowserSetupReady language={language} />)}
        <div className="setup-actions">
          {step >= 2 && (
            <button type="button" onClick={props.onBack}>
              {copy.back}
            </button>
          )}
          {isLastSetupStep(step) && profile.platform !== 'browser' && (
            <button type="button" onClick={props.onSkip}>
              {copy.skip}
            </button>
          )}
          {isLastSetupStep(step) ? (
            <button type="button" className="primary-button" disabled={!canAdvance} onClick={props.onStart}>
              {copy.startLocal}
            </button>
          ) : (
            <button type="button" className="primary-button" disabled={!canAdvance} onClick={props.onNext}>
              {copy.next}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

function TermsPage({ preferences, termsAccepted, onLanguage, onTerms }: SetupWizardProps) {
  const language = preferences.language;
  const copy = copyFor(language);
  return (
    <div className="setup-terms">
      <p className="section-help">{copy.language}</p>
      <div className="setup-language">
        {languages.map((choice) => (
          <button
            key={choice}
            type="button"
            className={choice === language ? 'active' : undefined}
            aria-pressed={choice === language}
            onClick={() => onLanguage(choice)}
          >
            {languageName(choice)}
          </button>
        ))}
      </div>
      <div className="setup-card">
        <LegalDocumentsView language={language} />
      </div>
      <label className="setup-accept">
        <input type="checkbox" checked={termsAccepted} onChange={(event) => onTerms(event.target.checked)} />
        {legalTextFor(language).accept}
      </label>
    </div>
  );
}

function IntegrationPage(props: SetupWizardProps) {
  const { preferences, profile, discoveredFolders } = props;
  const text = SetupText[preferences.language];
  const copy = copyFor(preferences.language);
  return (
    <div className="setup-integrations">
      <section className="setup-integration-intro">
        <h3>{text.introTitle}</h3>
        <p>{text.introLead}</p>
        <p>
          {text.introShare}
          <br />
          {text.introLessInput}
        </p>
        <div className="setup-pictures">
          <figure>
            <img src={setupPositionPicture} width={480} height={270} alt={text.positionPictureAlt} />
            <figcaption>{text.positionPictureCaption}</figcaption>
          </figure>
          <figure>
            <img src={setupTaskPicture} width={480} height={270} alt={text.taskPictureAlt} />
            <figcaption>{text.taskPictureCaption}</figcaption>
          </figure>
        </div>
      </section>
      <p>
        {text.screenshotsBefore}
        <strong>{text.screenshotsStrong}</strong>
        {text.screenshotsAfter}
      </p>
      <FolderField
        label={copy.screenshotOptional}
        folder={preferences.screenshotFolder}
        capabilities={profile}
        candidates={discoveredFolders.screenshots.map((candidate) => candidate.path)}
        copy={copy}
        onChoose={() => props.onChooseFolder('screenshots', preferences.screenshotFolder)}
        onUseDetected={(path) => props.onUseDetectedFolder('screenshots', path)}
      />
      <label className="setup-share">
        <input
          type="checkbox"
          checked={preferences.shareSelfPosition}
          onChange={(event) => props.onShareSelfPosition(event.target.checked)}
        />
        {text.shareSelfPosition}
      </label>
      <p className="section-help">{text.shareHelp}</p>
      <p>
        {text.logsBefore}
        <strong>{text.logsStrong}</strong>
        {text.logsAfter}
        <br />
        <small>{text.logsNote}</small>
      </p>
      <FolderField
        label={copy.logsOptional}
        folder={preferences.logsFolder}
        capabilities={profile}
        candidates={discoveredFolders.logs.map((candidate) => candidate.path)}
        copy={copy}
        onChoose={() => props.onChooseFolder('logs', preferences.logsFolder)}
        onUseDetected={(path) => props.onUseDetectedFolder('logs', path)}
      />
      {preferences.logsFolder.trim() !== '' && (
        <CharacterModeChooser
          language={preferences.language}
          state={props.nativeState}
          onPatch={props.onPatchNativeState}
        />
      )}
    </div>
  );
}
