// Desktop control: download the announced release in the app, follow progress, install.
import { useState, useSyncExternalStore } from 'react';
import type { UpdateManifest } from './appUpdateCheck';
import { nativeUpdateStore, type UpdateStore } from './inAppUpdateStore';

export interface InAppUpdateProps {
  readonly manifest: UpdateManifest;
  readonly language: string;
  readonly roomConnected: boolean;
  /** The application's store unless a test hands in its own. */
  readonly store?: UpdateStore;
}

export function InAppUpdate({ manifest, language, roomConnected, store = nativeUpdateStore }: InAppUpdateProps) {
  const state = useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
  const [actionFailed, setActionFailed] = useState(false);
  const ja = language === 'ja';
  const pick = (jaText: string, enText: string) => (ja ? jaText : enText);
  const title = pick('アプリ内で更新', 'Update in the app');
  const prepared =
    (state.kind === 'ready' || state.kind === 'installing') &&
    state.prepared.version === manifest.version &&
    state.prepared.protocolMajor === manifest.protocolMajor;

  let body;
  if (state.kind === 'downloading') {
    body = (
      <>
        <p role="status">{`${pick('更新をダウンロード中', 'Downloading update')} ${state.percent}%`}</p>
        <progress value={state.percent} max={100} aria-label={pick('更新のダウンロード', 'Update download')} />
        <button
          type="button"
          className="quiet-button"
          onClick={() => {
            setActionFailed(false);
            store.cancel().catch(() => setActionFailed(true));
          }}
        >
          {pick('ダウンロードを中止', 'Cancel download')}
        </button>
      </>
    );
  } else if (prepared) {
    const installing = state.kind === 'installing';
    const error = state.kind === 'ready' ? state.error : undefined;
    body = (
      <>
        <p role="status">
          {installing
            ? pick('更新して再起動します…', 'Updating and restarting…')
            : pick('更新の準備ができました。このまま使い続け、あとで更新することもできます。', 'Ready to update. You can keep using the app and update later.')}
        </p>
        <button
          type="button"
          className="quiet-button"
          disabled={roomConnected || installing}
          onClick={() => {
            const question = pick(
              'アプリを更新して再起動します。LOCALの一時的なピン・線は消えます。保存済みの設定は引き継がれます。続けますか？',
              'Update and restart the app? Temporary LOCAL pins and strokes will be cleared. Saved settings are kept.',
            );
            if (window.confirm(question)) void store.install(roomConnected);
          }}
        >
          {pick('今すぐ更新して再起動', 'Update and restart now')}
        </button>
        {roomConnected && (
          <p className="section-help">
            {pick('Roomから退出すると更新を適用できます。ダウンロード済みのファイルは再利用します。', 'Leave the Room before applying the update. The downloaded file will be reused.')}
          </p>
        )}
        {error !== undefined && (
          <p role="status">
            {error === 'other-instance'
              ? pick('別に起動しているHalvane（Store版を含む）を閉じてから、もう一度お試しください。', 'Close any other Halvane windows, including the Store edition, then try again.')
              : pick('更新を開始できませんでした。現在のアプリは引き続き利用できます。もう一度お試しください。', 'Could not start the update. Your current app is still available. Please try again.')}
          </p>
        )}
      </>
    );
  } else {
    body = (
      <button type="button" className="quiet-button" onClick={() => void store.prepare(manifest)}>
        {pick('アプリ内で更新をダウンロード', 'Download update in the app')}
      </button>
    );
  }

  return (
    <div className="native-app-update" role="group" aria-label={title}>
      {body}
      {(state.kind === 'failed' || actionFailed) && (
        <p role="status">
          {state.kind === 'failed' && state.error === 'other-update'
            ? pick('別のHalvaneで更新を準備中です。そちらで続けるか、完了後にもう一度お試しください。', 'Another Halvane instance is preparing an update. Continue there or retry after it finishes.')
            : pick('更新を取得できませんでした。通信環境を確認し、もう一度お試しください。現在のアプリはそのまま使えます。', 'Could not get the update. Check your connection and retry. Your current app remains available.')}
        </p>
      )}
    </div>
  );
}
