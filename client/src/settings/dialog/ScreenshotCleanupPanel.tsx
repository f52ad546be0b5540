// The clean-up confirmation in the integration tab: the previewed files, the question naming
// their count and size, and afterwards what was deleted and what was not.
import type { Language } from '../../preferences/preferences';
import { cleanupQuestion, type CleanupState } from '../../integration/screenshotCleanup';

type Pair = readonly [ja: string, en: string];

const TEXT = {
  title: ['スクリーンショットの削除', 'Delete screenshots'],
  files: ['削除するファイル', 'Files to delete'],
  confirm: ['削除する', 'Delete'],
  cancel: ['キャンセル', 'Cancel'],
  deleting: ['削除中…', 'Deleting…'],
  checking: ['削除対象を確認中…', 'Checking which screenshots match…'],
  notDeleted: ['削除できなかったファイル', 'Not deleted'],
  close: ['閉じる', 'Close'],
} as const satisfies Record<string, Pair>;

export interface ScreenshotCleanupPanelProps {
  readonly language: Language;
  readonly state: CleanupState;
  readonly onConfirm: () => void;
  readonly onDismiss: () => void;
}

export function ScreenshotCleanupPanel({ language, state, onConfirm, onDismiss }: ScreenshotCleanupPanelProps) {
  const pick = (pair: Pair) => (language === 'en' ? pair[1] : pair[0]);
  if (state.kind === 'idle') return null;
  if (state.kind === 'previewing') {
    return (
      <p className="settings-status" role="status">
        {pick(TEXT.checking)}
      </p>
    );
  }
  if (state.kind === 'done') {
    return (
      <section className="screenshot-cleanup" aria-label={pick(TEXT.title)} data-cleanup-state="done">
        <p role="status">
          {language === 'en' ? `Deleted ${state.deleted} file(s).` : `${state.deleted}件を削除しました。`}
        </p>
        {state.failures.length > 0 && (
          <>
            <p>{pick(TEXT.notDeleted)}</p>
            <ul className="screenshot-cleanup-names">
              {state.failures.map((name) => (
                <li key={name}>{name}</li>
              ))}
            </ul>
          </>
        )}
        <div className="dialog-actions">
          <button type="button" onClick={onDismiss}>
            {pick(TEXT.close)}
          </button>
        </div>
      </section>
    );
  }
  const busy = state.kind === 'deleting';
  return (
    <section className="screenshot-cleanup" role="alertdialog" aria-label={pick(TEXT.title)} data-cleanup-state={state.kind}>
      <h4>{pick(TEXT.title)}</h4>
      <p className="screenshot-cleanup-question">{cleanupQuestion(state.preview, language)}</p>
      <p>{`${pick(TEXT.files)} (${state.preview.names.length})`}</p>
      <ul className="screenshot-cleanup-names">
        {state.preview.names.map((name) => (
          <li key={name}>{name}</li>
        ))}
      </ul>
      <div className="dialog-actions">
        <button type="button" onClick={onDismiss} disabled={busy}>
          {pick(TEXT.cancel)}
        </button>
        <button type="button" className="danger-button" onClick={onConfirm} disabled={busy}>
          {busy ? pick(TEXT.deleting) : `${pick(TEXT.confirm)} (${state.preview.count})`}
        </button>
      </div>
    </section>
  );
}
