// Header notice of a newer release; shows nothing while there is none.
import { pairFor } from '../text/textPairs';
import { UpdateText } from './updateText';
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
  const text = pairFor(UpdateText, language);
  const title = state.kind === 'required' ? text.noticeRequired : text.noticeAvailable;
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
            aria-label={text.close}
            title={text.close}
            onClick={() => setOpen(false)}
          >
            ×
          </button>
        </section>
      )}
    </div>
  );
}
