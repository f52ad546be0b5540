// Checks for update addresses and the opener of release pages.
import { hasDesktopBridge, invoke } from '../platform/desktopBridge';
import {
  storeDestination,
  updateChannel,
  updateDestinations,
  type UpdateChannel,
  type UpdateDestinationKind,
  type UpdateDestinations,
} from './updateConfig';

export function isLoopbackHost(host: string): boolean {
  let name = host;
  if (name.startsWith('[')) name = name.slice(1);
  if (name.endsWith(']')) name = name.slice(0, -1);
  if (name.endsWith('.')) name = name.slice(0, -1);
  name = name.toLowerCase();
  return (
    name === 'localhost' ||
    name.endsWith('.localhost') ||
    /^127\.[0-9]+\.[0-9]+\.[0-9]+$/.test(name) ||
    name === '::1' ||
    /^::ffff:7f[0-9a-f]{2}:[0-9a-f]{1,4}$/.test(name)
  );
}

function parseAbsolute(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

export function isSecureUpdateUrl(url: string, allowLoopback = false): boolean {
  const parsed = parseAbsolute(url);
  if (parsed === null) return false;
  if (url.length > 2048) return false;
  if (parsed.username !== '' || parsed.password !== '' || parsed.hash !== '') return false;
  if (isLoopbackHost(parsed.hostname)) {
    return allowLoopback && (parsed.protocol === 'http:' || parsed.protocol === 'https:');
  }
  return parsed.protocol === 'https:';
}

export function isAllowedUpdateDestination(
  url: string,
  kind: UpdateDestinationKind,
  allowLoopback = false,
  destinations: UpdateDestinations = updateDestinations,
  channel: UpdateChannel = updateChannel,
): boolean {
  if (!isSecureUpdateUrl(url, allowLoopback)) return false;
  if (channel === 'store' && kind === 'download') return url === storeDestination;
  const parsed = new URL(url);
  if (channel === 'store' && (!parsed.pathname.endsWith('/') || parsed.search !== '')) return false;
  // The kind may come from outside the type checker (a shell command's argument): an unknown one is refused.
  const prefixes: unknown = Object.hasOwn(destinations, kind) ? destinations[kind] : undefined;
  if (!Array.isArray(prefixes)) return false;
  return prefixes.some((prefix: unknown) => {
    if (typeof prefix !== 'string') return false;
    if (!isSecureUpdateUrl(prefix, allowLoopback)) return false;
    const base = new URL(prefix);
    if (base.search !== '' || base.origin !== parsed.origin) return false;
    const basePath = base.pathname.endsWith('/') ? base.pathname.slice(0, -1) : base.pathname;
    return parsed.pathname === base.pathname || parsed.pathname.startsWith(`${basePath}/`);
  });
}

/** True when the shell's bridge is on the page, whatever the platform profile says. */
export function isDesktopShell(): boolean {
  return typeof window !== 'undefined' && hasDesktopBridge();
}

export async function openUpdateDestination(
  url: string,
  kind: UpdateDestinationKind,
  allowLoopback: boolean,
): Promise<void> {
  if (!isAllowedUpdateDestination(url, kind, allowLoopback)) throw new Error('Update destination is not configured');
  if (isDesktopShell()) {
    await invoke('open_update_url', { url, kind });
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}
