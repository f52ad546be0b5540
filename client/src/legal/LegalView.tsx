import type { CSSProperties } from 'react';
import { LegalDocuments, legalTextFor, type LegalSection } from './legalDocuments';
import type { Language } from '../preferences/preferences';
import { LegalViewText } from './legalViewText';

const scaled = (px: number) => `calc(${px}px * var(--ui-text-scale, 1))`;

const styles = {
  root: { fontSize: scaled(12), lineHeight: 1.7, overflowWrap: 'anywhere' },
  paragraph: { margin: '6px 0' },
  disclosure: { border: '1px solid #35443c', padding: 10, margin: '10px 0' },
  summary: { fontWeight: 600, cursor: 'pointer' },
  article: { maxHeight: '34vh', overflowY: 'auto' },
  heading: { fontSize: scaled(13), margin: '16px 0 6px' },
} satisfies Record<string, CSSProperties>;

function Disclosure({ title, sections }: { title: string; sections: readonly LegalSection[] }) {
  return (
    <details style={styles.disclosure}>
      <summary style={styles.summary}>{title}</summary>
      {/* The article scrolls, so it takes the focus: keyboard users scroll it with the arrow keys. */}
      <article aria-label={title} tabIndex={0} style={styles.article}>
        {sections.map((section) => (
          <section key={section.heading}>
            <h3 style={styles.heading}>{section.heading}</h3>
            <p style={styles.paragraph}>{section.text}</p>
          </section>
        ))}
      </article>
    </details>
  );
}

export interface LegalDocumentsViewProps {
  readonly language: Language;
}

/** The summary, version, both documents collapsed, and who runs the service. */
export function LegalDocumentsView({ language }: LegalDocumentsViewProps) {
  const text = legalTextFor(language);
  const labels = LegalViewText[language];
  return (
    <div className="legal-documents" style={styles.root}>
      <p style={styles.paragraph}>{text.summary}</p>
      <p style={styles.paragraph}>
        <small>
          {labels.documentVersion}: {LegalDocuments.version}
        </small>
      </p>
      <Disclosure title={text.termsTitle} sections={text.terms} />
      <Disclosure title={text.privacyTitle} sections={text.privacy} />
      <p className="legal-operator" style={styles.paragraph}>
        {labels.operatorContact}: {LegalDocuments.operator} · {LegalDocuments.contact}
      </p>
    </div>
  );
}
