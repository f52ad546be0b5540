import { afterEach, describe, expect, it } from 'vitest';
import { desktopBridgeGlobal } from './desktopBridge';
import contract from './desktopContract.json';
import { browserProfile, desktopProfile, detectPlatform, platformProfileFor, type DetectionWindow } from './platform';

const page = (protocol: string, hostname: string, extra: Record<string, unknown> = {}): DetectionWindow => ({
  location: { protocol, hostname },
  ...extra,
});

describe('detectPlatform', () => {
  it.each([
    ['a web host over https', page('https:', 'map.halvane.example'), false],
    ['loopback over http', page('http:', '127.0.0.1'), false],
    [
      'the bridge global on any origin',
      page('https:', 'example.com', { [desktopBridgeGlobal]: { invoke() {} } }),
      true,
    ],
    ['a falsy bridge global', page('https:', 'example.com', { [desktopBridgeGlobal]: 0 }), false],
    ['the shell scheme before the bridge is injected', page(`${contract.assetScheme}:`, 'elsewhere'), true],
    ['the shell host over another scheme', page('https:', contract.assetHost), true],
    ['a sub-domain of the shell host', page('https:', `x.${contract.assetHost}`), false],
  ])('%s -> %s', (_label, candidate, expected) => expect(detectPlatform(candidate)).toBe(expected));

  it('counts a missing window as a browser', () => expect(detectPlatform(null)).toBe(false));

  it('uses a host no browser page can reach', () => {
    expect(contract.assetHost.endsWith('.invalid')).toBe(true);
  });
});

describe('profiles', () => {
  afterEach(() => {
    delete (window as unknown as Record<string, unknown>)[desktopBridgeGlobal];
  });

  it('maps the platform texts onto the two shared frozen instances', () => {
    expect(platformProfileFor('desktop')).toBe(desktopProfile);
    expect(platformProfileFor('browser')).toBe(browserProfile);
    expect(browserProfile).toEqual({
      platform: 'browser',
      canReadLogs: false,
      canDeleteScreenshotFiles: false,
      canPickNativeFolders: false,
    });
    expect(desktopProfile).toEqual({
      platform: 'desktop',
      canReadLogs: true,
      canDeleteScreenshotFiles: true,
      canPickNativeFolders: true,
    });
  });

  it('cannot be changed by a component', () => {
    expect(Object.isFrozen(desktopProfile) && Object.isFrozen(browserProfile)).toBe(true);
    expect(() => {
      (browserProfile as { canReadLogs: boolean }).canReadLogs = true;
    }).toThrow(TypeError);
    expect(browserProfile.canReadLogs).toBe(false);
  });

  it('reads the real window by default', () => {
    expect(detectPlatform()).toBe(false);
    (window as unknown as Record<string, unknown>)[desktopBridgeGlobal] = { invoke: () => Promise.resolve(null) };
    expect(detectPlatform()).toBe(true);
  });
});
