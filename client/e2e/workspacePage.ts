// Opens the built app's LOCAL workspace past the setup, in a given window size, pointer and language.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import type { Language } from '../src/preferences/preferences';
import { openApp } from './support';

export interface OpenOptions {
  readonly width: number;
  readonly height: number;
  readonly touch: boolean;
  readonly language: Language;
  readonly preferences?: Record<string, unknown>;
  /** What to wait for after loading; the loaded map by default. */
  readonly ready?: string;
}

export async function openWorkspace(
  browser: Browser,
  url: string,
  options: OpenOptions,
): Promise<{ context: BrowserContext; page: Page }> {
  const { context, page } = await openApp(browser, url, {
    viewport: { width: options.width, height: options.height },
    touch: options.touch,
    mobile: options.touch,
    preferences: { language: options.language, ...options.preferences },
    ready: options.ready ?? '.map-view[data-map-status="loaded"]',
  });
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  return { context, page };
}
