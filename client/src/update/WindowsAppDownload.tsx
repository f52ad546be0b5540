// The browser's offer of the Windows program: a trigger and a dialog with the store link.
import { pairFor } from '../text/textPairs';
import { UpdateText } from './updateText';
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import type { Platform } from '../platform/platform';
import { developmentBuild, standaloneInstallerUrl, storeDestination } from './updateConfig';
import { isAllowedUpdateDestination, openUpdateDestination } from './updateUrls';
import { WindowsAppBenefits } from './WindowsAppBenefits';
import './update.css';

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
    <svg
      viewBox="0 0 24 24"
      width="20"
      height="20"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.5"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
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
        const focusable = Array.from(
          dialog.current?.querySelectorAll<HTMLElement>('button:not(:disabled), a[href]') ?? [],
        );
        if (focusable.length === 0) return;
        const at = focusable.indexOf(document.activeElement as HTMLElement);
        const next = event.shiftKey
          ? at <= 0
            ? focusable.length - 1
            : at - 1
          : at === -1 || at === focusable.length - 1
            ? 0
            : at + 1;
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
  const text = pairFor(UpdateText, language);
  const title = text.appTitle;
  const installerOffered = isAllowedUpdateDestination(standaloneInstallerUrl, 'download', developmentBuild);
  const content =
    placement === 'inline' ? text.inlineTrigger : placement === 'setup' ? text.setupTrigger : <DownloadIcon />;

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
                  aria-label={text.close}
                  title={text.close}
                  onClick={() => setOpen(false)}
                >
                  ×
                </button>
              </div>
              <div className="support-content">
                {/* Under the dialog's second-level title. */}
                <WindowsAppBenefits language={language} headingLevel={3} />
                <p className="section-help">
                  {text.requirements}
                  <br />
                  {text.someTasksUnsupported}
                </p>
                <p>{text.storeAdvice}</p>
                <a
                  className="primary-button windows-store-link"
                  href={storeDestination}
                  target="_blank"
                  rel="noopener noreferrer"
                >
                  {text.storeLink}
                </a>
                <div className="windows-standard-download">
                  {installerOffered ? (
                    <button
                      type="button"
                      className="quiet-button"
                      onClick={() => {
                        setOpenFailed(false);
                        openUpdateDestination(standaloneInstallerUrl, 'download', developmentBuild).catch(() =>
                          setOpenFailed(true),
                        );
                      }}
                    >
                      {text.standaloneDownload}
                    </button>
                  ) : (
                    <p role="status" className="section-help">
                      {text.standalonePending}
                    </p>
                  )}
                  <p className="section-help">{text.standaloneUnsigned}</p>
                </div>
                {openFailed && <p role="status">{text.browserOpenFailed}</p>}
                <p className="section-help">{text.browserStaysFree}</p>
              </div>
            </div>
          </div>,
          document.body,
        )}
    </>
  );
}
