// The browser's offer of the Windows program: a trigger and a dialog with the store link.
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import type { Platform } from '../platform/platform';
import { developmentBuild, standaloneInstallerUrl, storeDestination } from './updateConfig';
import { isAllowedUpdateDestination, openUpdateDestination } from './updateUrls';
import { WindowsAppBenefits } from './WindowsAppBenefits';

export type WindowsAppPlacement = 'header' | 'inline' | 'setup';

export interface WindowsAppDownloadProps {
  readonly platform: Platform;
  readonly language: string;
  readonly placement?: WindowsAppPlacement;
}

const triggerClass: Readonly<Record<WindowsAppPlacement, string>> = {
  header: 'quiet-button icon-button windows-app-button',
  inline: 'quiet-button windows-app-inline',
  setup: 'primary-button setup-windows-app-button',
};

function DownloadIcon() {
  return (
    <svg viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" strokeWidth="1.5"
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M12 3v11m-4-4 4 4 4-4M4 15v5h16v-5" />
    </svg>
  );
}

export function WindowsAppDownload({ platform, language, placement = 'header' }: WindowsAppDownloadProps) {
  const [open, setOpen] = useState(false);
  const [openFailed, setOpenFailed] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  const dialog = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return undefined;
    closeButton.current?.focus();
    // Capture phase: the dialog sees keys before any other handler of the page.
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopImmediatePropagation();
        setOpen(false);
      } else if (event.key === 'Tab') {
        const focusable = Array.from(dialog.current?.querySelectorAll<HTMLElement>('button:not(:disabled), a[href]') ?? []);
        if (focusable.length === 0) return;
        const at = focusable.indexOf(document.activeElement as HTMLElement);
        const next = event.shiftKey
          ? at <= 0 ? focusable.length - 1 : at - 1
          : at === -1 || at === focusable.length - 1 ? 0 : at + 1;
        event.preventDefault();
        focusable[next].focus();
      }
    };
    const triggerElement = trigger.current;
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      triggerElement?.focus();
    };
  }, [open]);

  if (platform !== 'browser') return null;
  const ja = language === 'ja';
  const title = ja ? 'Windowsアプリ' : 'Windows app';
  const installerOffered = isAllowedUpdateDestination(standaloneInstallerUrl, 'download', developmentBuild);
  const content =
    placement === 'inline'
      ? ja ? 'Windows版アプリのみ' : 'Windows app only'
      : placement === 'setup'
        ? ja ? 'Windowsアプリで自動連携を使う' : 'Get automatic integration with the Windows app'
        : <DownloadIcon />;

  return (
    <>
      <button
        ref={trigger}
        type="button"
        className={triggerClass[placement]}
        title={title}
        aria-label={placement === 'header' ? title : undefined}
        aria-haspopup="dialog"
        onClick={() => {
          setOpenFailed(false);
          setOpen(true);
        }}
      >
        {content}
      </button>
      {open &&
        createPortal(
          <div
            className="modal-backdrop windows-download-backdrop"
            role="presentation"
            onMouseDown={(event) => {
              if (event.target === event.currentTarget) setOpen(false);
            }}
          >
            <div ref={dialog} className="support-modal" role="dialog" aria-modal="true" aria-label={title}>
              <div className="modal-header">
                <h2>{title}</h2>
                <button
                  ref={closeButton}
                  type="button"
                  className="quiet-button close-button"
                  aria-label={ja ? '閉じる' : 'Close'}
                  title={ja ? '閉じる' : 'Close'}
                  onClick={() => setOpen(false)}
                >
                  ×
                </button>
              </div>
              <div className="support-content">
                {/* Under the dialog's second-level title. */}
                <WindowsAppBenefits language={language} headingLevel={3} />
                <p className="section-help">
                  {ja ? 'Windows 10 / 11（64-bit）対応。最初に連携するフォルダーとキャラクターを選びます。' : 'For Windows 10 / 11 (64-bit). First choose the folders and Character to use.'}
                  <br />
                  {ja ? '一部非対応タスクがあります。' : 'Some tasks are not supported.'}
                </p>
                <p>{ja ? 'Windows版アプリの導入はMicrosoft Storeがおすすめです。' : 'We recommend installing the Windows app from Microsoft Store.'}</p>
                <a className="primary-button windows-store-link" href={storeDestination} target="_blank" rel="noopener noreferrer">
                  {ja ? 'Microsoft Storeから入手（推奨）' : 'Get it from Microsoft Store (recommended)'}
                </a>
                <div className="windows-standard-download">
                  {installerOffered ? (
                    <button
                      type="button"
                      className="quiet-button"
                      onClick={() => {
                        setOpenFailed(false);
                        openUpdateDestination(standaloneInstallerUrl, 'download', developmentBuild).catch(() => setOpenFailed(true));
                      }}
                    >
                      {ja ? '通常配布版をダウンロード' : 'Download the standalone installer'}
                    </button>
                  ) : (
                    <p role="status" className="section-help">
                      {ja ? '通常配布版のダウンロード先は準備中です。' : 'The standalone download is being prepared.'}
                    </p>
                  )}
                  <p className="section-help">
                    {ja
                      ? '通常配布版はコード署名がなく、Windowsやブラウザの確認・警告が表示される場合があります。'
                      : 'The standalone installer is unsigned, so Windows or your browser may display a warning.'}
                  </p>
                </div>
                {openFailed && <p role="status">{ja ? '外部ブラウザを開けませんでした。' : 'The external browser could not be opened.'}</p>}
                <p className="section-help">{ja ? 'ブラウザ版も引き続き無料で利用できます。' : 'You can continue using the Browser version for free.'}</p>
              </div>
            </div>
          </div>,
          document.body,
        )}
    </>
  );
}
