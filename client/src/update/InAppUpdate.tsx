// Desktop control: download the announced release in the app, follow progress, install.
import { pairFor } from '../text/textPairs';
import { UpdateText } from './updateText';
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
  const text = pairFor(UpdateText, language);
  const title = text.inAppTitle;
  const prepared =
    (state.kind === 'ready' || state.kind === 'installing') &&
    state.prepared.version === manifest.version &&
    state.prepared.protocolMajor === manifest.protocolMajor;

  let body;
  if (state.kind === 'downloading') {
    body = (
      <>
        <p role="status">{`${text.downloading} ${state.percent}%`}</p>
        <progress value={state.percent} max={100} aria-label={text.downloadProgress} />
        <button
          type="button"
          className="quiet-button"
          onClick={() => {
            setActionFailed(false);
            store.cancel().catch(() => setActionFailed(true));
          }}
        >
          {text.cancelDownload}
        </button>
      </>
    );
  } else if (prepared) {
    const installing = state.kind === 'installing';
    const error = state.kind === 'ready' ? state.error : undefined;
    body = (
      <>
        <p role="status">{installing ? text.installing : text.ready}</p>
        <button
          type="button"
          className="quiet-button"
          disabled={roomConnected || installing}
          onClick={() => {
            if (window.confirm(text.installQuestion)) void store.install(roomConnected);
          }}
        >
          {text.installNow}
        </button>
        {roomConnected && <p className="section-help">{text.leaveRoomFirst}</p>}
        {error !== undefined && (
          <p role="status">{error === 'other-instance' ? text.otherInstance : text.installFailed}</p>
        )}
      </>
    );
  } else {
    body = (
      <button type="button" className="quiet-button" onClick={() => void store.prepare(manifest)}>
        {text.downloadInApp}
      </button>
    );
  }

  return (
    <div className="native-app-update" role="group" aria-label={title}>
      {body}
      {(state.kind === 'failed' || actionFailed) && (
        <p role="status">
          {state.kind === 'failed' && state.error === 'other-update' ? text.otherUpdate : text.prepareFailed}
        </p>
      )}
    </div>
  );
}
