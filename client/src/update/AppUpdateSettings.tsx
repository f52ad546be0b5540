// The "App updates" section of the settings data tab.
import type { AppUpdateCheck } from './appUpdateCheck';
import { appVersion } from './updateConfig';

export interface AppUpdateSettingsProps {
  readonly update: AppUpdateCheck;
  readonly language: string;
}

const statusText: Readonly<Record<AppUpdateCheck['status'], readonly [string, string]>> = {
  idle: ['未確認', 'Not checked yet'],
  checking: ['確認中…', 'Checking…'],
  unconfigured: ['更新の確認先が未設定です', 'Update checks are not configured'],
  failed: ['更新を確認できませんでした', 'Could not check for updates'],
  checked: ['確認しました', 'Checked'],
};

export function AppUpdateSettings({ update, language }: AppUpdateSettingsProps) {
  const ja = language === 'ja';
  const [jaStatus, enStatus] = statusText[update.status];
  return (
    <section className="panel-section app-update-settings">
      <div className="section-heading">{ja ? 'アプリの更新' : 'App updates'}</div>
      <p>{(ja ? '現在のバージョン: ' : 'Current version: ') + appVersion}</p>
      <button
        type="button"
        className="quiet-button"
        disabled={!update.configured || update.status === 'checking'}
        onClick={update.checkNow}
      >
        {ja ? 'アプリの更新を確認' : 'Check for app updates'}
      </button>
      <p role="status">{ja ? jaStatus : enStatus}</p>
      {update.checkedAt !== null && <p className="section-help">{new Date(update.checkedAt).toLocaleString(ja ? 'ja-JP' : 'en-US')}</p>}
    </section>
  );
}
