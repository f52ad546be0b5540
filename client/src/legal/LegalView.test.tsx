import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { LegalDocuments, legalTextFor } from './legalDocuments';
import { LegalDocumentsView } from './LegalView';

describe('LegalDocumentsView', () => {
  it.each([
    ['en', 'Document version', 'Operator / contact'],
    ['ja', '文書版', '運営・お問い合わせ'],
  ] as const)(
    '%s: summary, version line, both documents and the operator line',
    (language, versionLabel, operatorLabel) => {
      const { container } = render(<LegalDocumentsView language={language} />);
      const text = legalTextFor(language);
      const root = container.querySelector('.legal-documents')!;
      expect(root).not.toBeNull();
      expect(root.querySelector('p')?.textContent).toBe(text.summary);
      expect(screen.getByText(`${versionLabel}: ${LegalDocuments.version}`)).toBeTruthy();
      expect(root.querySelector('.legal-operator')?.textContent).toBe(
        `${operatorLabel}: ${LegalDocuments.operator} · ${LegalDocuments.contact}`,
      );

      const disclosures = root.querySelectorAll('details');
      expect([...disclosures].map((d) => d.querySelector('summary')?.textContent)).toEqual([
        text.termsTitle,
        text.privacyTitle,
      ]);
      for (const [title, sections] of [
        [text.termsTitle, text.terms],
        [text.privacyTitle, text.privacy],
      ] as const) {
        const article = screen.getByRole('article', { name: title, hidden: true });
        const headings = within(article).getAllByRole('heading', { level: 3, hidden: true });
        expect(headings.map((h) => h.textContent)).toEqual(sections.map((s) => s.heading));
        expect([...article.querySelectorAll('p')].map((p) => p.textContent)).toEqual(sections.map((s) => s.text));
      }
    },
  );

  it('starts with both documents collapsed; opening one leaves the other as it is', () => {
    const { container } = render(<LegalDocumentsView language="en" />);
    const [terms, privacy] = [...container.querySelectorAll('details')];
    expect([terms.open, privacy.open]).toEqual([false, false]);
    fireEvent.click(screen.getByText('Terms of Use'));
    expect([terms.open, privacy.open]).toEqual([true, false]);
    fireEvent.click(screen.getByText('Privacy Policy'));
    expect([terms.open, privacy.open]).toEqual([true, true]);
  });
});
