// The "App updates" section of the settings data tab.
import type { AppUpdateCheck } from './appUpdateCheck';
import { appVersion } from './updateConfig';
import { UpdateLinks } from './UpdateLinks';
import './update.css';
import { isDesktopShell } from './updateUrls';

export interface AppUpdateSettingsProps {
  readonly update: AppUpdateCheck;
  readonly language: string;
}

type Pair = readonly [ja: string, en: string];

function statusLine(update: AppUpdateCheck): Pair | null {
  if (!update.configured) return ['更新確認先は準備中です。', 'The update channel is not configured.'];
  if (update.status === 'failed') {
    return ['確認できませんでした。通信環境を確認し、しばらくしてから再度お試しください。', 'Could not check. Check your connection and try again shortly.'];
  }
  if (update.status !== 'checked') return null;
  if (update.kind === 'required') return ['更新が必要です。', 'Update required.'];
  if (update.kind === 'available') return ['更新があります。', 'An update is available.'];
  return ['最新版です。', "You're up to date."];
}

const desktopHelp: Pair = [
  'ダウンロード中も使い続けられます。準備ができたら、アプリ内から更新して再起動できます。設定は引き継がれます。更新は必要な時だけ取得し、最新版へ直接進みます。',
  'Keep using the app while it downloads. When ready, update and restart here. Saved settings are kept. Download only when you choose, directly to the latest version.',
];
const browserHelp: Pair = [
  '起動時と同じ更新情報を確認します。30秒以内の再確認は結果を再利用します。更新は外部ブラウザからダウンロードし、インストーラーを実行してください。自動インストールは行いません。',
  'Uses the startup update channel. Checks within 30 seconds reuse the result. Download in your browser, then run the installer. Nothing is installed automatically.',
];

export function AppUpdateSettings({ update, language }: AppUpdateSettingsProps) {
  const ja = language === 'ja';
  const pick = (pair: Pair) => (ja ? pair[0] : pair[1]);
  const title = ja ? 'アプリの更新' : 'App updates';
  const status = statusLine(update);
  const checking = update.status === 'checking';
  return (
    <section className="settings-app-update" aria-label={title}>
      <strong>{title}</strong>
      <p>{`${ja ? '現在のバージョン' : 'Current version'}: ${appVersion}`}</p>
      <button type="button" className="quiet-button" disabled={!update.configured || checking} onClick={update.checkNow}>
        {checking ? (ja ? '確認中…' : 'Checking…') : ja ? 'アプリの最新版を確認' : 'Check for app updates'}
      </button>
      {status !== null && <p role="status">{pick(status)}</p>}
      {update.checkedAt !== null && (
        <small>{`${ja ? '最終確認' : 'Last checked'}: ${new Date(update.checkedAt).toLocaleString(ja ? 'ja-JP' : 'en-US')}`}</small>
      )}
      {update.kind !== 'none' && <UpdateLinks state={update} language={language} roomConnected={update.roomConnected} />}
      <p className="section-help">{pick(isDesktopShell() ? desktopHelp : browserHelp)}</p>
    </section>
  );
}
