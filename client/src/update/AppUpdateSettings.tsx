// The "App updates" section of the settings data tab.
import { pairFor } from '../text/textPairs';
import { LanguageNameText } from '../text/languageNames';
import { UpdateText } from './updateText';
import type { AppUpdateCheck } from './appUpdateCheck';
import { appVersion } from './updateConfig';
import { UpdateLinks } from './UpdateLinks';
import './update.css';
import { isDesktopShell } from './updateUrls';

export interface AppUpdateSettingsProps {
  readonly update: AppUpdateCheck;
  readonly language: string;
}

type StatusKey = 'channelNotConfigured' | 'checkFailed' | 'statusRequired' | 'statusAvailable' | 'statusCurrent';

function statusLine(update: AppUpdateCheck): StatusKey | null {
  if (!update.configured) return 'channelNotConfigured';
  if (update.status === 'failed') return 'checkFailed';
  if (update.status !== 'checked') return null;
  if (update.kind === 'required') return 'statusRequired';
  if (update.kind === 'available') return 'statusAvailable';
  return 'statusCurrent';
}

export function AppUpdateSettings({ update, language }: AppUpdateSettingsProps) {
  const text = pairFor(UpdateText, language);
  const title = text.settingsTitle;
  const status = statusLine(update);
  const checking = update.status === 'checking';
  return (
    <section className="settings-app-update" aria-label={title}>
      <strong>{title}</strong>
      <p>{`${text.currentVersion}: ${appVersion}`}</p>
      <button
        type="button"
        className="quiet-button"
        disabled={!update.configured || checking}
        onClick={update.checkNow}
      >
        {checking ? text.checking : text.checkNow}
      </button>
      {status !== null && <p role="status">{text[status]}</p>}
      {update.checkedAt !== null && (
        <small>{`${text.lastChecked}: ${new Date(update.checkedAt).toLocaleString(pairFor(LanguageNameText, language).locale)}`}</small>
      )}
      {update.kind !== 'none' && (
        <UpdateLinks state={update} language={language} roomConnected={update.roomConnected} />
      )}
      <p className="section-help">{isDesktopShell() ? text.desktopHelp : text.browserHelp}</p>
    </section>
  );
}
