// Header notice of a newer release; shows nothing while there is none.
import { useState } from 'react';
import type { AppUpdateCheck } from './appUpdateCheck';
import { UpdateLinks } from './UpdateLinks';
import './update.css';

export interface UpdateNoticeProps {
  readonly state: AppUpdateCheck;
  readonly language: string;
}

export function UpdateNotice({ state, language }: UpdateNoticeProps) {
  const [open, setOpen] = useState(false);
  if (state.kind === 'none') return null;
  const ja = language === 'ja';
  const title =
    state.kind === 'required' ? (ja ? '更新が必要です' : 'Update required') : ja ? '更新があります' : 'Update available';
  return (
    <div className="app-update-notice" data-update-kind={state.kind}>
      <button type="button" className="quiet-button" aria-expanded={open} onClick={() => setOpen(!open)}>
        {title}
      </button>
      {open && (
        <section className="app-update-details" aria-label={title}>
          <UpdateLinks state={state} language={language} roomConnected={state.roomConnected} />
          <button
            type="button"
            className="quiet-button close-button"
            aria-label={ja ? '閉じる' : 'Close'}
            title={ja ? '閉じる' : 'Close'}
            onClick={() => setOpen(false)}
          >
            ×
          </button>
        </section>
      )}
    </div>
  );
}
