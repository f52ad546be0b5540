// The settings dialog: preference fields edit a working copy stored together by Save; folder
// choices, log scans and the data-index check act at once.
import { useState, type ReactNode } from 'react';
import type { Copy } from '../../text/copy';
import { LegalDocumentsView } from '../../legal/LegalView';
import type { PlatformProfile } from '../../platform/platform';
import {
  gameModes,
  isValidDisplayName,
  soundPinTypes,
  type GameMode,
  type LabelSettings,
  type LocalPreferences,
} from '../../preferences/preferences';
import { RoomModal } from '../../room/session/RoomModal';
import type { AppUpdateCheck } from '../../update/appUpdateCheck';
import { AppUpdateSettings } from '../../update/AppUpdateSettings';
import { WindowsAppDownload } from '../../update/WindowsAppDownload';
import type { NativeFolderKind } from '../../scanner/localCore';
import type { DiscoveredFolders } from '../../scanner/useNativeIntegration';
import type { NativeLocalState } from '../../scanner/nativeLocalState';
import type { SettingsTab } from './settingsTab';
import { FolderField } from './FolderField';
import { QuickMessagesTab } from './QuickMessagesTab';
import { AttributionsTab } from './AttributionsTab';
import { CharacterModeChooser } from './CharacterModeChooser';
import { MarkerAppearanceSettings } from './MarkerAppearanceSettings';
import { TickSlider } from '../../map/controls/TickSlider';
import type { SoundKind } from '../../preferences/memoMessages';
import './settingsDialog.css';
import { SettingsDialogText, type SettingsDialogTexts } from './settingsDialogText';
import { languageName, languages } from '../../text/languageNames';

export interface SettingsDialogProps {
  readonly copy: Copy;
  readonly preferences: LocalPreferences;
  readonly capabilities: PlatformProfile;
  readonly update: AppUpdateCheck;
  readonly tab: SettingsTab;
  readonly onTab: (tab: SettingsTab) => void;
  readonly onClose: () => void;
  readonly onSave: (preferences: LocalPreferences) => void;
  readonly nativeState: NativeLocalState;
  readonly discoveredFolders: DiscoveredFolders;
  readonly nativeFeedbackText: string;
  readonly chooseFolder: (kind: NativeFolderKind, initialFolder: string) => Promise<string | undefined>;
  readonly applyFolderSelection: (kind: NativeFolderKind, folder: string) => void;
  readonly runLogsScan: () => void;
  readonly dataIndexStatusText: string;
  readonly mapDataRevision: string;
  readonly taskDataRevision: string;
  readonly dataUpdateEnabled: boolean;
  readonly onDataUpdate: () => void;
  /** Plays with the stored sound settings, not the working copy's. */
  readonly testSound: (kind: SoundKind) => void;
  /** The own Room colour inside a Room. */
  readonly roomColor?: string;
  /** Absent: the Character choice is not offered. */
  readonly patchNativeState?: (patch: Partial<NativeLocalState>) => void;
  /** The screenshot clean-up: absent where it is not offered. */
  readonly cleanup?: {
    readonly running: boolean;
    readonly start: () => void;
  };
}

const TABS: readonly { id: SettingsTab; label: (copy: Copy, text: SettingsDialogTexts) => string }[] = [
  { id: 'profile', label: (c) => c.profile },
  { id: 'pc-eft', label: (c) => c.pcEft },
  { id: 'map', label: (c) => c.mapDisplay },
  { id: 'chat', label: (c) => c.chat },
  { id: 'data', label: (c) => c.data },
  { id: 'se', label: (c) => c.se },
  { id: 'rights', label: (c) => c.rights },
  { id: 'credits', label: (_c, text) => text.credits },
  { id: 'legal', label: (_c, text) => text.legal },
];

const TEXT_SIZES = Array.from({ length: 16 }, (_, i) => 50 + i * 10);

type LabelKey = keyof LabelSettings;
const LABEL_ROWS: readonly { name: keyof Copy; font: LabelKey; max: LabelKey }[] = [
  { name: 'selfPositionLabel', font: 'selfPositionLabelFont', max: 'selfPositionLabelMaxLength' },
  { name: 'pinLabel', font: 'pinLabelFont', max: 'pinLabelMaxLength' },
  { name: 'extractLabel', font: 'extractLabelFont', max: 'extractLabelMaxLength' },
  { name: 'taskLabel', font: 'taskLabelFont', max: 'taskLabelMaxLength' },
];

function modeLabel(mode: GameMode, copy: Copy): string {
  if (mode === 'pvp') return copy.modePvp;
  if (mode === 'pve') return copy.modePve;
  return copy.modeSeason;
}

export function SettingsDialog(props: SettingsDialogProps) {
  const { copy, capabilities } = props;
  const [draft, setDraft] = useState<LocalPreferences>(props.preferences);
  const edit = (patch: Partial<LocalPreferences>) => setDraft((current) => ({ ...current, ...patch }));
  const text = SettingsDialogText[draft.language];
  const nameValid = isValidDisplayName(draft.displayName);

  // A chosen folder is applied at once, so the working copy mirrors it and Save keeps it.
  const chooseFolder = async (kind: NativeFolderKind) => {
    const key = kind === 'screenshots' ? 'screenshotFolder' : 'logsFolder';
    const folder = await props.chooseFolder(kind, draft[key]);
    if (folder !== undefined) edit({ [key]: folder });
  };
  const applyDetected = (kind: NativeFolderKind, folder: string) => {
    edit({ [kind === 'screenshots' ? 'screenshotFolder' : 'logsFolder']: folder });
    props.applyFolderSelection(kind, folder);
  };

  const checkbox = (
    key:
      | 'showPinOwner'
      | 'showPinTime'
      | 'centerSelfPositionOnCapture'
      | 'autoSelectRemoteSelfPosition'
      | 'seEnabled'
      | 'muteQuickMessageSounds'
      | 'shareSelfPosition',
    label: string,
  ) => (
    <label className="settings-check" key={key}>
      <input type="checkbox" checked={draft[key]} onChange={(event) => edit({ [key]: event.target.checked })} />
      <span>{label}</span>
    </label>
  );

  let content: ReactNode = null;
  if (props.tab === 'profile') {
    content = (
      <div className="settings-fields">
        <label>
          <span>{copy.displayName}</span>
          <input
            value={draft.displayName}
            onChange={(event) => edit({ displayName: event.target.value.slice(0, 20) })}
          />
        </label>
        {!nameValid && <p className="settings-error">{copy.invalidName}</p>}
        <label>
          <span>{copy.color}</span>
          <input type="color" value={draft.color} onChange={(event) => edit({ color: event.target.value })} />
          <span>{draft.color}</span>
        </label>
        <label>
          <span>{copy.language}</span>
          <select
            value={draft.language}
            onChange={(event) => edit({ language: event.target.value === 'en' ? 'en' : 'ja' })}
          >
            {languages.map((choice) => (
              <option key={choice} value={choice}>
                {languageName(choice)}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span>{copy.defaultMode}</span>
          <select value={draft.defaultMode} onChange={(event) => edit({ defaultMode: event.target.value as GameMode })}>
            {gameModes.map((mode) => (
              <option key={mode} value={mode}>
                {modeLabel(mode, copy)}
              </option>
            ))}
          </select>
        </label>
      </div>
    );
  } else if (props.tab === 'pc-eft') {
    content =
      capabilities.platform !== 'desktop' ? (
        <WindowsAppDownload platform={capabilities.platform} language={draft.language} placement="inline" />
      ) : (
        <div className="settings-fields">
          <p>{text.screenshotIntro}</p>
          <FolderField
            label={copy.screenshotFolder}
            folder={draft.screenshotFolder}
            capabilities={capabilities}
            candidates={props.discoveredFolders.screenshots.map((candidate) => candidate.path)}
            copy={copy}
            onChoose={() => void chooseFolder('screenshots')}
            onUseDetected={(folder) => applyDetected('screenshots', folder)}
          />
          {checkbox('shareSelfPosition', SettingsDialogText[props.preferences.language].shareSelfPosition)}
          <p className="settings-status">
            {copy.screenshotStatus} {copy.screenshotCount}: {props.nativeState.screenshotCount}
          </p>
          <button
            type="button"
            disabled={
              props.cleanup === undefined ||
              props.cleanup.running ||
              !capabilities.canDeleteScreenshotFiles ||
              draft.screenshotFolder.trim() === '' ||
              props.nativeState.screenshotCount === 0
            }
            onClick={props.cleanup?.start}
          >
            {copy.screenshotDelete}
          </button>
          <p>{text.logsIntro}</p>
          <FolderField
            label={copy.logsFolder}
            folder={draft.logsFolder}
            capabilities={capabilities}
            candidates={props.discoveredFolders.logs.map((candidate) => candidate.path)}
            copy={copy}
            onChoose={() => void chooseFolder('logs')}
            onUseDetected={(folder) => applyDetected('logs', folder)}
          />
          {draft.logsFolder.trim() !== '' && (
            <>
              {props.patchNativeState && (
                <CharacterModeChooser
                  language={draft.language}
                  state={props.nativeState}
                  onPatch={props.patchNativeState}
                />
              )}
              <button type="button" onClick={props.runLogsScan}>
                {copy.logsUpdate}
              </button>
            </>
          )}
          {props.nativeFeedbackText !== '' && <p className="settings-error">{props.nativeFeedbackText}</p>}
        </div>
      );
  } else if (props.tab === 'map') {
    content = (
      <div className="settings-fields">
        <section>
          <h3>UI</h3>
          <label>
            <span>{text.textSize}</span>
            <select
              aria-label={text.textSizeName}
              value={draft.uiTextSizePercent}
              onChange={(event) => edit({ uiTextSizePercent: Number(event.target.value) })}
            >
              {TEXT_SIZES.map((size) => (
                <option key={size} value={size}>{`${size}%`}</option>
              ))}
            </select>
          </label>
          <p className="settings-help">{text.textSizeHelp}</p>
        </section>
        <section>
          <h3>{text.mapSection}</h3>
          {checkbox('showPinOwner', copy.pinOwner)}
          {checkbox('showPinTime', copy.pinTime)}
          {checkbox('centerSelfPositionOnCapture', copy.centerSelfPosition)}
          {checkbox('autoSelectRemoteSelfPosition', text.autoSelect)}
          <MarkerAppearanceSettings
            language={draft.language}
            appearance={draft.markerAppearance}
            blendPercent={draft.defaultMapAerialPercent}
            ownerColor={props.roomColor ?? draft.color}
            onAppearance={(markerAppearance) => edit({ markerAppearance })}
            onBlend={(defaultMapAerialPercent) => edit({ defaultMapAerialPercent })}
          />
          <table className="settings-labels">
            <thead>
              <tr>
                <td />
                <th>{copy.labelFontSize}</th>
                <th>{copy.labelMaxLength}</th>
              </tr>
            </thead>
            <tbody>
              {LABEL_ROWS.map((row) => (
                <tr key={row.font}>
                  <th scope="row">{copy[row.name]}</th>
                  <td>
                    <NumberField
                      label={`${copy[row.name]} ${copy.labelFontSize}`}
                      value={draft[row.font]}
                      min={8}
                      max={24}
                      onValue={(value) => edit({ [row.font]: value })}
                    />
                  </td>
                  <td>
                    <NumberField
                      label={`${copy[row.name]} ${copy.labelMaxLength}`}
                      value={draft[row.max]}
                      min={8}
                      max={80}
                      onValue={(value) => edit({ [row.max]: value })}
                    />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      </div>
    );
  } else if (props.tab === 'data') {
    content = (
      <div className="settings-fields">
        <AppUpdateSettings update={props.update} language={draft.language} />
        <section className="settings-data">
          <h3>{copy.taskStatus}</h3>
          <p className="data-index-status">{props.dataIndexStatusText}</p>
          <p>{`Map ${copy.revision}: ${props.mapDataRevision}`}</p>
          <p>{`Task ${copy.revision}: ${props.taskDataRevision}`}</p>
          <button type="button" disabled={!props.dataUpdateEnabled} onClick={props.onDataUpdate}>
            {copy.update}
          </button>
        </section>
      </div>
    );
  } else if (props.tab === 'se') {
    content = (
      <div className="settings-fields">
        {checkbox('seEnabled', copy.seEnabled)}
        <div className="settings-volume">
          <span>{copy.volume}</span>
          <TickSlider
            label={copy.volume}
            value={draft.seVolume}
            min={0}
            max={1}
            step={0.05}
            valueText={`${Math.round(draft.seVolume * 100)}%`}
            onChange={(seVolume) => edit({ seVolume })}
          />
          <output aria-hidden="true">{`${Math.round(draft.seVolume * 100)}%`}</output>
        </div>
        {checkbox('muteQuickMessageSounds', text.muteQuick)}
        {soundPinTypes.map((type) => (
          <label className="settings-check" key={type}>
            <input
              type="checkbox"
              checked={draft.seByType[type]}
              onChange={(event) => edit({ seByType: { ...draft.seByType, [type]: event.target.checked } })}
            />
            <span>{copy[type]}</span>
          </label>
        ))}
        <div className="dialog-actions">
          <button type="button" onClick={() => props.testSound('normal')}>
            {copy.testNormal}
          </button>
          <button type="button" onClick={() => props.testSound('warning')}>
            {copy.testWarning}
          </button>
        </div>
      </div>
    );
  } else if (props.tab === 'chat') {
    content = <QuickMessagesTab copy={copy} draft={draft} text={text} edit={edit} />;
  } else if (props.tab === 'rights') {
    content = <AttributionsTab copy={copy} />;
  } else if (props.tab === 'credits') {
    content = (
      <div className="settings-fields">
        <h3>{text.credits}</h3>
        <p>{text.creditsThanks}</p>
        <section>
          <h4>{text.specialThanks}</h4>
          <p>{text.thanked}</p>
        </section>
      </div>
    );
  } else if (props.tab === 'legal') {
    content = <LegalDocumentsView language={draft.language} />;
  }

  return (
    <RoomModal
      title={copy.settingsTitle}
      closeLabel={copy.close}
      className="settings-modal settings-tabs-modal"
      onClose={props.onClose}
    >
      <div className="settings-tabs" role="tablist">
        {TABS.map((tab) => (
          <button
            key={tab.id}
            type="button"
            role="tab"
            aria-selected={props.tab === tab.id}
            className={props.tab === tab.id ? 'is-active' : undefined}
            onClick={() => props.onTab(tab.id)}
          >
            {tab.label(copy, text)}
          </button>
        ))}
      </div>
      <div className="settings-content" role="tabpanel">
        {content}
      </div>
      <div className="settings-footer">
        <span className="settings-help">{copy.memoHelp}</span>
        <button
          type="button"
          className="primary-button"
          disabled={!nameValid}
          onClick={() => {
            props.onSave({ ...draft, displayName: draft.displayName.trim() });
            props.onClose();
          }}
        >
          {copy.save}
        </button>
      </div>
    </RoomModal>
  );
}

function NumberField(props: {
  label: string;
  value: number;
  min: number;
  max: number;
  onValue: (value: number) => void;
}) {
  const [text, setText] = useState(String(props.value));
  return (
    <input
      type="number"
      aria-label={props.label}
      min={props.min}
      max={props.max}
      value={text}
      onChange={(event) => {
        setText(event.target.value);
        const value = Number(event.target.value);
        // The preference store clamps on save; only finite numbers reach the working copy.
        if (event.target.value.trim() !== '' && Number.isFinite(value)) props.onValue(value);
      }}
    />
  );
}
