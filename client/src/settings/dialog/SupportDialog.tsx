// The support dialog opened by the header's heart button.
import { useState } from 'react';
import type { Copy } from '../../text/copy';
import { openExternalUrl, supportDestination, validSupportUrl } from '../../links/externalLinks';
import { RoomModal } from '../../room/session/RoomModal';
import { UiText } from '../../text/uiText';
import { SupportDialogText } from './supportDialogText';

export interface SupportDialogProps {
  readonly copy: Copy;
  readonly onClose: () => void;
  /** The configured destination text; the project's own unless a test hands in another. */
  readonly destination?: string;
  readonly open?: (url: string) => Promise<void>;
}

export function SupportDialog({ copy, onClose, destination, open = openExternalUrl }: SupportDialogProps) {
  // The dialog is given only the copy; the two titles differ, so the title tells the language.
  const text = SupportDialogText[copy.supportTitle === UiText.ja.supportTitle ? 'ja' : 'en'];
  const [failed, setFailed] = useState(false);
  const url = destination === undefined ? validSupportUrl(supportDestination.url) : validSupportUrl(destination);
  return (
    <RoomModal title={copy.supportTitle} closeLabel={copy.close} className="support-dialog" onClose={onClose}>
      <p>{copy.supportSummary}</p>
      <p>{copy.supportDetails}</p>
      <p>{text.plans}</p>
      <p>{text.sameFeatures}</p>
      {url !== null ? (
        <>
          <button
            type="button"
            onClick={() => {
              setFailed(false);
              open(url).catch(() => setFailed(true));
            }}
          >
            {text.support}
          </button>
          <p className="settings-help">{text.supportHelp}</p>
          {failed && <p role="status">{text.openFailed}</p>}
        </>
      ) : (
        <p>{copy.supportUnavailable}</p>
      )}
      <div className="dialog-actions">
        <button type="button" onClick={onClose}>
          {text.notNow}
        </button>
      </div>
    </RoomModal>
  );
}
