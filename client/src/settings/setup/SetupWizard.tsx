// The first-start wizard: language and terms, profile, then folders (desktop) or the Windows-app page.
import { useEffect, useRef } from 'react';
import { copyFor } from '../../text/copy';
import { LegalDocumentsView } from '../../legal/LegalView';
import { legalTextFor } from '../../legal/legalDocuments';
import type { PlatformProfile } from '../../platform/platform';
import { isValidDisplayName, type GameMode, type Language, type LocalPreferences } from '../../preferences/preferences';
import { BrowserSetupReady } from '../../update/BrowserSetupReady';
import type { NativeFolderKind } from '../../integration/localCore';
import type { DiscoveredFolders } from '../../integration/useNativeIntegration';
import { FolderField } from '../dialog/FolderField';
import { CharacterModeChooser } from '../dialog/CharacterModeChooser';
import type { NativeLocalState } from '../../integration/nativeLocalState';
import setupPositionPicture from './pictures/setup-position.png';
import setupTaskPicture from './pictures/setup-task.png';
import './setup.css';
import { canAdvanceSetupStep, isLastSetupStep, setupPageForStep, SETUP_STEPS } from './setupSteps';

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
              <select value={preferences.defaultMode} onChange={(event) => props.onMode(event.target.value as GameMode)}>
                <option value="pvp-season">{copy.modeSeason}</option>
                <option value="pve">{copy.modePve}</option>
                <option value="pvp">{copy.modePvp}</option>
              </select>
            </label>
          </div>
        )}
        {page === 3 && (profile.canPickNativeFolders ? <IntegrationPage {...props} /> : <BrowserSetupReady language={language} />)}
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
        {(['ja', 'en'] as const).map((choice) => (
          <button
            key={choice}
            type="button"
            className={choice === language ? 'active' : undefined}
            aria-pressed={choice === language}
            onClick={() => onLanguage(choice)}
          >
            {choice === 'ja' ? '日本語' : 'English'}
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
  const ja = preferences.language === 'ja';
  const copy = copyFor(preferences.language);
  return (
    <div className="setup-integrations">
      <section className="setup-integration-intro">
        <h3>{ja ? '便利な自動連携機能を有効にしましょう' : 'Enable helpful automatic integrations'}</h3>
        <p>{ja ? '「今どこ？」「次のタスクは？」を、同じマップで確認できます。' : 'See where your teammates are and which task to do next, on the same map.'}</p>
        <p>
          {ja ? '現在位置の共有やタスク情報の自動反映を利用できます。' : 'Share your position and automatically reflect your task progress.'}
          <br />
          {ja ? 'プレイ中の手入力を減らし、Roomでの連携をよりスムーズにします。' : 'Spend less time entering information and coordinate more easily in your Room.'}
        </p>
        <div className="setup-pictures">
          <figure>
            <img
              src={setupPositionPicture}
              width={480}
              height={270}
              alt={ja ? 'マップに現在位置と向きを表示した例' : 'Example: current position and direction on the map'}
            />
            <figcaption>{ja ? 'スクリーンショットから位置・向きを共有（表示例）' : 'Share position and direction from screenshots (example)'}</figcaption>
          </figure>
          <figure>
            <img src={setupTaskPicture} width={480} height={270} alt={ja ? 'マップにタスクピンを表示した例' : 'Example: task pins on the map'} />
            <figcaption>{ja ? 'ログから有効タスクを自動表示（表示例）' : 'Show active tasks from logs (example)'}</figcaption>
          </figure>
        </div>
      </section>
      <p>
        {ja ? (
          <>連携することでスクリーンショットを撮影した際に、<strong>ROOMに向き・座標を共有</strong>することができます（OFFにすることもできます）。</>
        ) : (
          <>With screenshot integration, you can <strong>share your direction and coordinates with your ROOM</strong> when you take a screenshot (you can also turn sharing OFF).</>
        )}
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
        <input type="checkbox" checked={preferences.shareSelfPosition} onChange={(event) => props.onShareSelfPosition(event.target.checked)} />
        {ja ? 'Roomで現在位置を共有' : 'Share Self Position in Room'}
      </label>
      <p className="section-help">
        {ja
          ? '参加後に撮ったスクリーンショットからゲーム内座標・向き・時刻をRoomへ共有します。画像・ファイル名は送信しません。OFFでは自分だけに表示します。'
          : 'Shares in-game coordinates, direction and capture time from new post-join screenshots. Images and filenames stay local. OFF shows the position only to you.'}
      </p>
      <p>
        {ja ? (
          <>連携することで<strong>タスク進捗を読み込み、自動でROOMにピン</strong>を立てます。</>
        ) : (
          <>With log integration, <strong>read task progress and automatically place pins in your ROOM</strong>.</>
        )}
        <br />
        <small>{ja ? '（一部非対応タスクあり）使用しないモードは未選択で大丈夫です。' : '(Some tasks are not supported.) Unused modes can stay unselected.'}</small>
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
        <CharacterModeChooser language={preferences.language} state={props.nativeState} onPatch={props.onPatchNativeState} />
      )}
    </div>
  );
}
