#!/usr/bin/env node
// Writes the four standalone legal pages of the web root from src/legal/legalDocuments.json,
// the same record the app shows, so the two never drift. Static HTML, no scripts, every text
// escaped; the same bytes on every run.
//
//   node scripts/generate-legal.mjs          write public/legal/{terms,privacy}.{ja,en}.html
//   node scripts/generate-legal.mjs --check  fail when the stored pages differ
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const sourcePath = resolve(here, '..', 'src', 'legal', 'legalDocuments.json');
export const legalPageDir = resolve(here, '..', 'public', 'legal');
export const LEGAL_LANGUAGES = ['ja', 'en'];
export const LEGAL_KINDS = ['terms', 'privacy'];

const STYLE = [
  'body{max-width:760px;margin:40px auto;padding:0 20px;background:#15201b;color:#d7dfda;' +
    'font:16px/1.8 system-ui,-apple-system,"Segoe UI","Hiragino Sans","Yu Gothic",Meiryo,sans-serif}',
  'h1{font-size:24px}',
  'h2{font-size:18px;margin-top:32px}',
  'a{color:#b3c69e}',
].join('\n');

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** Text safe for element content and quoted attribute values. */
export function escapeHtml(text) {
  if (typeof text !== 'string') throw new TypeError(`expected a text, found ${typeof text}`);
  return text.replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

export function loadLegalDocuments() {
  return JSON.parse(readFileSync(sourcePath, 'utf8'));
}

export function legalPageName(kind, language) {
  return `${kind}.${language}.html`;
}

function titleOf(text, kind) {
  return kind === 'terms' ? text.termsTitle : text.privacyTitle;
}

/** One complete page: `kind` "terms" or "privacy", `language` "ja" or "en". */
export function renderLegalPage(documents, kind, language) {
  if (!LEGAL_KINDS.includes(kind)) throw new Error(`unknown legal document "${kind}"`);
  if (!LEGAL_LANGUAGES.includes(language)) throw new Error(`unknown language "${language}"`);
  const text = documents[language];
  const title = titleOf(text, kind);
  const other = kind === 'terms' ? 'privacy' : 'terms';
  const sections = text[kind].map(
    (section) => `<section>\n<h2>${escapeHtml(section.heading)}</h2>\n<p>${escapeHtml(section.text)}</p>\n</section>`,
  );
  return [
    '<!doctype html>',
    `<html lang="${language}">`,
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width,initial-scale=1">',
    `<title>Halvane — ${escapeHtml(title)}</title>`,
    `<style>\n${STYLE}\n</style>`,
    '</head>',
    '<body>',
    '<main>',
    `<h1>${escapeHtml(title)}</h1>`,
    `<p>Halvane · ${escapeHtml(documents.version)}</p>`,
    `<p>${escapeHtml(text.summary)}</p>`,
    ...sections,
    `<p><a href="./${legalPageName(other, language)}">${escapeHtml(titleOf(text, other))}</a></p>`,
    `<footer>${escapeHtml(documents.operator)} · ${escapeHtml(documents.contact)}</footer>`,
    '</main>',
    '</body>',
    '</html>',
    '',
  ].join('\n');
}

/** File name to page text, for all four pages. */
export function renderLegalPages(documents) {
  const pages = {};
  for (const kind of LEGAL_KINDS) {
    for (const language of LEGAL_LANGUAGES)
      pages[legalPageName(kind, language)] = renderLegalPage(documents, kind, language);
  }
  return pages;
}

function readOrNull(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null;
  }
}

/** Names of the stored pages that are missing or differ from the generator output. */
export function staleLegalPages(documents = loadLegalDocuments(), dir = legalPageDir) {
  return Object.entries(renderLegalPages(documents))
    .filter(([name, page]) => readOrNull(join(dir, name)) !== page)
    .map(([name]) => name);
}

function main(args) {
  const documents = loadLegalDocuments();
  if (args.includes('--check')) {
    const stale = staleLegalPages(documents);
    if (stale.length > 0) {
      console.error(`public/legal is out of date (${stale.join(', ')}); run node scripts/generate-legal.mjs`);
      process.exit(1);
    }
    console.log('public/legal matches legalDocuments.json');
    return;
  }
  mkdirSync(legalPageDir, { recursive: true });
  for (const [name, page] of Object.entries(renderLegalPages(documents))) writeFileSync(join(legalPageDir, name), page);
  console.log(`wrote ${LEGAL_KINDS.length * LEGAL_LANGUAGES.length} pages to public/legal`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main(process.argv.slice(2));
