// The support dialog opened by the header's heart button.
import { useState } from 'react';
import type { Copy } from '../../text/copy';
import { openExternalUrl, supportDestination, validSupportUrl } from '../../links/externalLinks';
import { RoomModal } from '../../room/session/RoomModal';

type Pair = readonly [ja: string, en: string];

const TEXT = {
  plans: [
    '今後、ご要望をアプリから送れる機能を追加する予定です。「こんな機能がほしい」「これからも使い続けたい」と思っていただけたら、開発と運用を続けるための支援をご検討いただけるとうれしいです。',
    'We plan to add a way to send feature requests from the app. If you have ideas for its future or would like to keep using it, please consider supporting continued development and operation.',
  ],
  sameFeatures: [
    '支援の有無によって、利用できる機能に差はありません。',
    'The same features are available whether or not you support the project.',
  ],
  support: ['支援する', 'Support'],
  supportHelp: [
    '支援サービスの支援ページが外部ブラウザで開きます。',
    "The donation service's support page opens in your external browser.",
  ],
  openFailed: ['外部ブラウザを開けませんでした。', 'The external browser could not be opened.'],
  notNow: ['今はしない', 'Not now'],
} as const satisfies Record<string, Pair>;

export interface SupportDialogProps {
  readonly copy: Copy;
  readonly onClose: () => void;
  /** The configured destination text; the project's own unless a test hands in another. */
  readonly destination?: string;
  readonly open?: (url: string) => Promise<void>;
}

export function SupportDialog({ copy, onClose, destination, open = openExternalUrl }: SupportDialogProps) {
  const ja = copy.supportTitle === 'Halvaneを支援';
  const pick = (pair: Pair) => (ja ? pair[0] : pair[1]);
  const [failed, setFailed] = useState(false);
  const url = destination === undefined ? validSupportUrl(supportDestination.url) : validSupportUrl(destination);
  return (
    <RoomModal title={copy.supportTitle} closeLabel={copy.close} className="support-dialog" onClose={onClose}>
      <p>{copy.supportSummary}</p>
      <p>{copy.supportDetails}</p>
      <p>{pick(TEXT.plans)}</p>
      <p>{pick(TEXT.sameFeatures)}</p>
      {url !== null ? (
        <>
          <button
            type="button"
            onClick={() => {
              setFailed(false);
              open(url).catch(() => setFailed(true));
            }}
          >
            {pick(TEXT.support)}
          </button>
          <p className="settings-help">{pick(TEXT.supportHelp)}</p>
          {failed && <p role="status">{pick(TEXT.openFailed)}</p>}
        </>
      ) : (
        <p>{copy.supportUnavailable}</p>
      )}
      <div className="dialog-actions">
        <button type="button" onClick={onClose}>
          {pick(TEXT.notNow)}
        </button>
      </div>
    </RoomModal>
  );
}
