// The header's language switch: a flag button and a menu of the two languages.
import type { MutableRefObject } from 'react';
import type { Copy } from '../../text/copy';
import type { Language } from '../../preferences/preferences';
import { LanguageNameText, languages } from '../../text/languageNames';
import './languageControl.css';

const ENTRIES = languages.map((language) => ({ language, ...LanguageNameText[language] }));

export interface LanguageControlProps {
  readonly copy: Copy;
  readonly language: Language;
  readonly mobileLayout: boolean;
  readonly open: boolean;
  readonly onToggle: () => void;
  readonly onChoose: (language: Language) => void;
  readonly containerRef?: MutableRefObject<HTMLElement | null>;
}

export function LanguageControl({
  copy,
  language,
  mobileLayout,
  open,
  onToggle,
  onChoose,
  containerRef,
}: LanguageControlProps) {
  const mark = (entry: (typeof ENTRIES)[number]) => (mobileLayout ? entry.short : entry.flag);
  const current = ENTRIES.find((entry) => entry.language === language) ?? ENTRIES[0];
  return (
    <div
      className="language-control"
      ref={(element) => {
        if (containerRef) containerRef.current = element;
      }}
    >
      {/* The text label ("JP" / "US") is part of the name, so that a speech user can say what is shown. */}
      <button
        type="button"
        className="quiet-button"
        aria-label={mobileLayout ? `${copy.language} ${current.short}` : copy.language}
        title={copy.language}
        aria-expanded={open}
        onClick={onToggle}
      >
        {mark(current)}
      </button>
      {open && (
        <div className="language-menu" role="menu">
          {ENTRIES.map((entry) => (
            <button
              key={entry.language}
              type="button"
              role="menuitemradio"
              aria-checked={entry.language === language}
              className={entry.language === language ? 'is-active' : undefined}
              onClick={() => onChoose(entry.language)}
            >
              {`${mark(entry)} ${entry.name}`}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
