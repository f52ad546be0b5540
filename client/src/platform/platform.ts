// Where the page runs, decided once at start; every capability question goes through the profile.
import { desktopAssetHost, desktopAssetProtocol, rawDesktopBridge } from './desktopBridge';

export type Platform = 'desktop' | 'browser';

export interface PlatformProfile {
  readonly platform: Platform;
  readonly canReadLogs: boolean;
  readonly canDeleteScreenshotFiles: boolean;
  readonly canPickNativeFolders: boolean;
}

export const desktopProfile: PlatformProfile = Object.freeze({
  platform: 'desktop',
  canReadLogs: true,
  canDeleteScreenshotFiles: true,
  canPickNativeFolders: true,
});

export const browserProfile: PlatformProfile = Object.freeze({
  platform: 'browser',
  canReadLogs: false,
  canDeleteScreenshotFiles: false,
  canPickNativeFolders: false,
});

/** The parts of a page window that detection reads. */
export interface DetectionWindow {
  readonly location: { readonly protocol: string; readonly hostname: string };
}

function currentWindow(): DetectionWindow | null {
  return typeof window === 'undefined' ? null : window;
}

/**
 * True inside the desktop shell. The origin tests matter while the bridge is still being
 * injected: the page is already served from the shell's own scheme and host.
 */
export function detectPlatform(page: DetectionWindow | null = currentWindow()): boolean {
  if (page === null) return false;
  if (rawDesktopBridge(page as unknown as Record<string, unknown>)) return true;
  if (page.location.protocol === desktopAssetProtocol) return true;
  return page.location.hostname === desktopAssetHost;
}

export function platformProfileFor(platform: Platform): PlatformProfile {
  return platform === 'desktop' ? desktopProfile : browserProfile;
}
