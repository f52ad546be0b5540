import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import {
  escapeHtml,
  legalPageDir,
  renderLegalPage,
  renderLegalPages,
  staleLegalPages,
} from '../../scripts/generate-legal.mjs';
import {
  LegalDocuments,
  legalTextFor,
  setupCompletionChange,
  termsAcceptanceChange,
  type LegalDocumentSet,
} from './legalDocuments';
import { currentTermsVersion, normalizePreferences } from '../preferences/preferences';

const termsHeadings = {
  ja: [
    '1. このツールについて・適用範囲',
    '2. 非公式ファンツール',
    '3. ゲームへの非干渉',
    '4. 利用上の注意・Alpha配布',
    '5. Room・投稿',
    '6. 禁止行為',
    '7. 任意支援・外部決済',
    '8. 免責・データ保護',
    '9. 変更・停止・規約更新',
  ],
  en: [
    '1. About this tool and scope',
    '2. Unofficial fan tool',
    '3. No interference with the game',
    '4. Use and unsigned Alpha',
    '5. Rooms and contributions',
    '6. Prohibited conduct',
    '7. Optional support and external payment',
    '8. Limitations and data safety',
    '9. Changes and termination',
  ],
};

const privacyHeadings = {
  ja: [
    '1. ローカル処理・保存',
    '2. Serverへ送る情報と目的',
    '3. Roomの保存範囲',
    '4. Public Directory・参加前の公開範囲',
    '5. 配信基盤・外部サービス',
    '6. 問い合わせ・利用者の選択',
  ],
  en: [
    '1. Local processing and storage',
    '2. Information sent to the server',
    '3. Room retention',
    '4. Public and prejoin information',
    '5. Infrastructure and external providers',
    '6. Contact and choices',
  ],
};

const fixedTexts = {
  ja: {
    accept: '利用規約に同意し、プライバシーポリシーを確認しました',
    termsTitle: '利用規約',
    privacyTitle: 'プライバシーポリシー',
  },
  en: {
    accept: 'I agree to the Terms of Use and have read the Privacy Policy',
    termsTitle: 'Terms of Use',
    privacyTitle: 'Privacy Policy',
  },
};

const languages = ['ja', 'en'] as const;
const kinds = ['terms', 'privacy'] as const;

describe('LegalDocuments', () => {
  it('carries the version that acceptance is recorded against', () => {
    expect(LegalDocuments.version).toBe(currentTermsVersion);
    expect(LegalDocuments.operator.trim()).not.toBe('');
    expect(LegalDocuments.contact.trim()).not.toBe('');
  });

  it.each(languages)('%s: fixed labels, headings in order, and a paragraph for every section', (language) => {
    const text = legalTextFor(language);
    expect(text).toMatchObject(fixedTexts[language]);
    expect(text.terms.map((s) => s.heading)).toEqual(termsHeadings[language]);
    expect(text.privacy.map((s) => s.heading)).toEqual(privacyHeadings[language]);
    for (const section of [...text.terms, ...text.privacy]) expect(section.text.trim().length).toBeGreaterThan(40);
    expect(text.summary.trim().length).toBeGreaterThan(40);
  });

  it('hands out Japanese only for "ja" and cannot be changed in place', () => {
    expect(legalTextFor('ja').summary).toMatch(/[\u3040-\u30ff]/);
    expect(legalTextFor('en').summary).not.toMatch(/[\u3040-\u30ff]/);
    expect(() => {
      (legalTextFor('en').terms[0] as { text: string }).text = 'changed';
    }).toThrow(TypeError);
  });
});

describe('recording acceptance', () => {
  const stored = (fields: object) => normalizePreferences({ ...fields });

  it('ticking, unticking and finishing setup read back as the wizard expects', () => {
    expect(stored(termsAcceptanceChange(true))).toMatchObject({
      termsAccepted: true,
      termsVersion: LegalDocuments.version,
      setupCompleted: false,
    });
    expect(stored(termsAcceptanceChange(false))).toMatchObject({
      termsAccepted: false,
      termsVersion: '',
      setupCompleted: false,
    });
    expect(stored(setupCompletionChange())).toMatchObject({
      termsAccepted: true,
      termsVersion: LegalDocuments.version,
      setupCompleted: true,
    });
  });

  it('an acceptance of an earlier version is not accepted, so setup opens again', () => {
    const old = stored({ termsAccepted: true, termsVersion: '2026-01-01.1', setupCompleted: true });
    expect(old).toMatchObject({ termsAccepted: false, termsVersion: '2026-01-01.1', setupCompleted: false });
  });
});

function parsePage(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

describe('standalone pages', () => {
  it('stored pages in public/legal are what the generator writes from the in-app record', () => {
    // Fails when legalDocuments.json changed without `node scripts/generate-legal.mjs`.
    expect(staleLegalPages()).toEqual([]);
  });

  it('the check names the pages that drifted or are missing', () => {
    const dir = mkdtempSync(join(tmpdir(), 'halvane-legal-'));
    try {
      for (const [name, page] of Object.entries(renderLegalPages(LegalDocuments))) writeFileSync(join(dir, name), page);
      expect(staleLegalPages(LegalDocuments, dir)).toEqual([]);
      const edited = structuredClone(LegalDocuments) as {
        -readonly [K in keyof LegalDocumentSet]: LegalDocumentSet[K];
      };
      edited.version = '2099-01-01.1';
      expect(staleLegalPages(edited, dir).sort()).toEqual([
        'privacy.en.html',
        'privacy.ja.html',
        'terms.en.html',
        'terms.ja.html',
      ]);
      rmSync(join(dir, 'terms.ja.html'));
      expect(staleLegalPages(LegalDocuments, dir)).toEqual(['terms.ja.html']);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it.each(kinds.flatMap((kind) => languages.map((language) => [kind, language] as const)))(
    '%s.%s.html is a script-free page with the in-app texts',
    (kind, language) => {
      const raw = readFileSync(join(legalPageDir, `${kind}.${language}.html`), 'utf8');
      const page = parsePage(raw);
      const text = legalTextFor(language);
      const title = kind === 'terms' ? text.termsTitle : text.privacyTitle;
      const other = kind === 'terms' ? 'privacy' : 'terms';
      const sections = text[kind];

      expect(raw.startsWith('<!doctype html>')).toBe(true);
      expect(page.documentElement.lang).toBe(language);
      expect(page.querySelector('meta[charset]')?.getAttribute('charset')).toBe('utf-8');
      expect(page.querySelector('meta[name=viewport]')?.getAttribute('content')).toBe(
        'width=device-width,initial-scale=1',
      );
      expect(page.title).toBe(`Halvane — ${title}`);
      expect(page.querySelectorAll('script, [onload], [onclick], [onerror]')).toHaveLength(0);

      const main = page.querySelector('main')!;
      expect(main.querySelector('h1')?.textContent).toBe(title);
      const leading = [...main.children].filter((e) => e.tagName === 'P').map((e) => e.textContent);
      expect(leading.slice(0, 2)).toEqual([`Halvane · ${LegalDocuments.version}`, text.summary]);
      expect([...main.querySelectorAll('h2')].map((h) => h.textContent)).toEqual(sections.map((s) => s.heading));
      expect([...main.querySelectorAll('section > p')].map((p) => p.textContent)).toEqual(sections.map((s) => s.text));

      const link = main.querySelector('a')!;
      expect(link.getAttribute('href')).toBe(`./${other}.${language}.html`);
      expect(link.textContent).toBe(other === 'terms' ? text.termsTitle : text.privacyTitle);
      expect(main.querySelector('footer')?.textContent).toBe(`${LegalDocuments.operator} · ${LegalDocuments.contact}`);
    },
  );

  it('escapes every text, so markup in the record stays text', () => {
    const hostile = '<script>alert(1)</script> & "quoted" \'single\' <a href=x>';
    const documents = structuredClone(LegalDocuments) as LegalDocumentSet & {
      en: { termsTitle: string; summary: string };
    };
    documents.en.termsTitle = hostile;
    documents.en.summary = hostile;
    (documents as { operator: string }).operator = hostile;
    (documents.en.terms[0] as { heading: string }).heading = hostile;
    const page = parsePage(renderLegalPage(documents, 'terms', 'en'));
    expect(page.querySelectorAll('script')).toHaveLength(0);
    expect(page.querySelectorAll('a')).toHaveLength(1);
    expect(page.title).toBe(`Halvane — ${hostile}`);
    expect(page.querySelector('h1')?.textContent).toBe(hostile);
    expect(page.querySelector('h2')?.textContent).toBe(hostile);
    expect(page.querySelector('footer')?.textContent).toContain(hostile);
    expect(escapeHtml('a&b<c>"d\'')).toBe('a&amp;b&lt;c&gt;&quot;d&#39;');
  });

  it('refuses unknown documents and languages instead of writing a broken page', () => {
    expect(() => renderLegalPage(LegalDocuments, 'cookies' as 'terms', 'en')).toThrow(/unknown legal document/);
    expect(() => renderLegalPage(LegalDocuments, 'terms', 'de' as 'en')).toThrow(/unknown language/);
  });
});
