// The single gate for outside web pages. The desktop shell applies the same list again
// before it opens the system browser; both read externalLinks.json.
import destinations from './externalLinks.json';
import { hasDesktopBridge, invoke } from '../platform/desktopBridge';

/** Exact host names outside links may lead to (no sub-domains). */
export const externalHostAllowList: ReadonlySet<string> = new Set(destinations.allowedHosts);

export interface SupportDestination {
  readonly url: string;
}

export const supportDestination: SupportDestination = Object.freeze({ url: destinations.supportUrl });

function parseAbsolute(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

/** The support address when the text, trimmed and parsed, is exactly that address; else null. */
export function validSupportUrl(text: string, destination: SupportDestination = supportDestination): string | null {
  const parsed = parseAbsolute(text.trim());
  return parsed !== null && parsed.href === destination.url ? destination.url : null;
}

export function isAllowedExternalUrl(text: string): boolean {
  const parsed = parseAbsolute(text);
  if (parsed === null) return false;
  if (parsed.protocol !== 'https:') return false;
  if (parsed.username !== '' || parsed.password !== '') return false;
  // The parser drops an explicit default port, so 443 counts as none.
  if (parsed.port !== '') return false;
  return externalHostAllowList.has(parsed.hostname) || validSupportUrl(text) !== null;
}

export interface ExternalOpener {
  open(url: string, target: string, features: string): unknown;
}

/**
 * Opens an allowed address: through the shell's command when its bridge is present (the page
 * cannot open windows there), else in a new window that cannot reach back to this page.
 */
export async function openExternalUrl(url: string, opener: ExternalOpener | null = defaultOpener()): Promise<void> {
  if (!isAllowedExternalUrl(url)) throw new Error('External URL is not allowed');
  if (hasDesktopBridge()) {
    await invoke('open_external_url', { url });
    return;
  }
  opener?.open(url, '_blank', 'noopener,noreferrer');
}

function defaultOpener(): ExternalOpener | null {
  return typeof window === 'undefined' ? null : window;
}
