// Opens the built app's LOCAL workspace past the setup, in a given window size, pointer and language.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { currentTermsVersion, preferencesStorageKey } from '../src/preferences/preferences';

export type Language = 'ja' | 'en';

export interface OpenOptions {
  readonly width: number;
  readonly height: number;
  readonly touch: boolean;
  readonly language: Language;
  readonly preferences?: Record<string, unknown>;
  /** What to wait for after loading; the loaded map by default. */
  readonly ready?: string;
}

export async function openWorkspace(browser: Browser, url: string, options: OpenOptions): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({
    viewport: { width: options.width, height: options.height },
    hasTouch: options.touch,
    isMobile: options.touch,
  });
  const page = await context.newPage();
  await page.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
  await page.addInitScript(
    ({ key, value }) => {
      if (localStorage.getItem(key) === null) localStorage.setItem(key, JSON.stringify(value));
    },
    {
      key: preferencesStorageKey,
      value: {
        setupCompleted: true,
        termsAccepted: true,
        termsVersion: currentTermsVersion,
        language: options.language,
        selectedMapId: 'customs',
        seEnabled: false,
        ...options.preferences,
      },
    },
  );
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  await page.waitForSelector(options.ready ?? '.production-map-shell[data-map-status="loaded"]');
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  return { context, page };
}

