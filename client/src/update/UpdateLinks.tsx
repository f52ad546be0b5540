// The version step and one control per release destination.
import { useState } from 'react';
import type { AppUpdateCheck } from './appUpdateCheck';
import { InAppUpdate } from './InAppUpdate';
import type { UpdateStore } from './inAppUpdateStore';
import { appVersion, developmentBuild, type UpdateDestinationKind } from './updateConfig';
import { isAllowedUpdateDestination, isDesktopShell, openUpdateDestination } from './updateUrls';

export interface UpdateLinksProps {
  readonly state: AppUpdateCheck;
  readonly language: string;
  readonly roomConnected?: boolean;
  readonly store?: UpdateStore;
}

const kinds: readonly UpdateDestinationKind[] = ['releaseNotes', 'download'];

export function UpdateLinks({ state, language, roomConnected = false, store }: UpdateLinksProps) {
  const [openFailed, setOpenFailed] = useState(false);
  const manifest = state.manifest;
  if (state.kind === 'none' || manifest === undefined) return null;
  const ja = language === 'ja';
  const pick = (jaText: string, enText: string) => (ja ? jaText : enText);
  const desktop = isDesktopShell();
  const urlOf = (kind: UpdateDestinationKind) => (kind === 'releaseNotes' ? manifest.releaseNotesUrl : manifest.downloadUrl);
  const allowed = (kind: UpdateDestinationKind) => isAllowedUpdateDestination(urlOf(kind), kind, developmentBuild);

  return (
    <div className="app-update-links">
      <p>{`${appVersion} → ${manifest.version}`}</p>
      {state.kind === 'required' && (
        <p>{pick('Room接続には更新が必要です。LOCALの地図は引き続き利用できます。', 'Update before connecting to a Room. The LOCAL map remains available.')}</p>
      )}
      {kinds.map((kind) => {
        if (kind === 'download' && desktop) {
          return <InAppUpdate key={kind} manifest={manifest} language={language} roomConnected={roomConnected} {...(store ? { store } : {})} />;
        }
        if (!allowed(kind)) return null;
        return (
          <button
            key={kind}
            type="button"
            className="quiet-button"
            onClick={() => {
              setOpenFailed(false);
              openUpdateDestination(urlOf(kind), kind, developmentBuild).catch(() => setOpenFailed(true));
            }}
          >
            {kind === 'releaseNotes' ? pick('更新内容', 'Release notes') : pick('ダウンロード', 'Download')}
          </button>
        );
      })}
      {kinds.some((kind) => !allowed(kind)) && <p className="section-help">{pick('配布先は準備中です。', 'Release destinations are not configured.')}</p>}
      {openFailed && <p role="status">{pick('外部ブラウザを開けませんでした。', 'The external browser could not be opened.')}</p>}
    </div>
  );
}
