// Header notice of a newer release; shows nothing while there is none.
import { useState } from 'react';
import type { AppUpdateCheck } from './appUpdateCheck';

export interface UpdateNoticeProps {
  readonly state: AppUpdateCheck;
  readonly language: string;
}

export function UpdateNotice({ state, language }: UpdateNoticeProps) {
  const [open, setOpen] = useState(false);
  if (state.kind === 'none') return null;
  const ja = language === 'ja';
  const label =
    state.kind === 'required' ? (ja ? '更新が必要です' : 'Update required') : ja ? '更新があります' : 'Update available';
  return (
    <div className={`update-notice update-${state.kind}`}>
      <button type="button" className="quiet-button update-notice-button" aria-expanded={open} onClick={() => setOpen(!open)}>
        {label}
      </button>
      {open && (
        <div className="update-notice-details">
          {state.manifest !== undefined && <p>{state.manifest.version}</p>}
          <button
            type="button"
            className="quiet-button close-button"
            aria-label={ja ? '閉じる' : 'Close'}
            title={ja ? '閉じる' : 'Close'}
            onClick={() => setOpen(false)}
          >
            ×
          </button>
        </div>
      )}
    </div>
  );
}
