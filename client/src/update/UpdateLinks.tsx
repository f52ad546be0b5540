// The version step and one control per release destination.
import { pairFor } from '../text/textPairs';
import { UpdateText } from './updateText';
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
  const text = pairFor(UpdateText, language);
  const desktop = isDesktopShell();
  const urlOf = (kind: UpdateDestinationKind) =>
    kind === 'releaseNotes' ? manifest.releaseNotesUrl : manifest.downloadUrl;
  const allowed = (kind: UpdateDestinationKind) => isAllowedUpdateDestination(urlOf(kind), kind, developmentBuild);

  return (
    <div className="app-update-links">
      <p>{`${appVersion} → ${manifest.version}`}</p>
      {state.kind === 'required' && <p>{text.requiredForRoom}</p>}
      {kinds.map((kind) => {
        if (kind === 'download' && desktop) {
          return (
            <InAppUpdate
              key={kind}
              manifest={manifest}
              language={language}
              roomConnected={roomConnected}
              {...(store ? { store } : {})}
            />
          );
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
            {kind === 'releaseNotes' ? text.releaseNotes : text.download}
          </button>
        );
      })}
      {kinds.some((kind) => !allowed(kind)) && <p className="section-help">{text.destinationsNotConfigured}</p>}
      {openFailed && <p role="status">{text.browserOpenFailed}</p>}
    </div>
  );
}
