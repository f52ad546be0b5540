import { afterEach, describe, expect, it, vi } from 'vitest';
import { desktopBridgeGlobal } from '../platform/desktopBridge';
import { updateOrigin, type UpdateDestinationKind, type UpdateDestinations } from './updateConfig';
import { isAllowedUpdateDestination, isLoopbackHost, isSecureUpdateUrl, openUpdateDestination } from './updateUrls';

describe('isLoopbackHost', () => {
  it.each([
    ['localhost', true],
    ['LOCALHOST.', true],
    ['app.localhost', true],
    ['127.0.0.1', true],
    ['127.1.2.3', true],
    ['[::1]', true],
    ['[::ffff:7f00:1]', true],
    ['128.0.0.1', false],
    ['localhost.example', false],
    ['[::2]', false],
  ])('%s -> %s', (host, loopback) => expect(isLoopbackHost(host)).toBe(loopback));
});

describe('isSecureUpdateUrl', () => {
  it.each([
    ['https://download.example/update.json', false, true],
    ['http://download.example/update.json', true, false],
    ['http://localhost:8080/update.json', false, false],
    ['http://localhost:8080/update.json', true, true],
    ['http://127.0.0.1/u', true, true],
    ['http://[::1]:9000/u', true, true],
    ['http://dev.localhost/u', true, true],
    ['ftp://localhost/u', true, false],
    ['https://user@download.example/u', false, false],
    ['https://:pw@download.example/u', false, false],
    ['https://download.example/u#part', false, false],
    ['https://download.example/u#', false, true],
    ['relative/path', false, false],
  ])('%s (loopback allowed: %s) -> %s', (url, allowLoopback, secure) =>
    expect(isSecureUpdateUrl(url, allowLoopback)).toBe(secure),
  );

  it('refuses texts longer than 2048 characters', () => {
    const prefix = 'https://download.example/';
    expect(isSecureUpdateUrl(prefix + 'a'.repeat(2048 - prefix.length))).toBe(true);
    expect(isSecureUpdateUrl(prefix + 'a'.repeat(2049 - prefix.length))).toBe(false);
  });
});

describe('isAllowedUpdateDestination', () => {
  it.each([
    [`${updateOrigin}/releases/`, true],
    [`${updateOrigin}/releases/0.2.0/notes.html`, true],
    [`${updateOrigin}/releases/a?b=1`, true],
    [`${updateOrigin}/releasesX`, false],
    [`${updateOrigin}/update.json`, false],
    [`${updateOrigin}/releases/../update.json`, false],
    [`${updateOrigin}:8443/releases/a`, false],
    [`${updateOrigin.replace('https:', 'http:')}/releases/a`, false],
  ])('%s -> %s', (url, allowed) => {
    expect(isAllowedUpdateDestination(url, 'releaseNotes')).toBe(allowed);
    expect(isAllowedUpdateDestination(url, 'download')).toBe(allowed);
  });

  it('accepts a prefix written without its trailing slash at the same depth', () => {
    const destinations = { releaseNotes: ['https://d.example/rel'], download: [] };
    expect(isAllowedUpdateDestination('https://d.example/rel/x', 'releaseNotes', false, destinations)).toBe(true);
    expect(isAllowedUpdateDestination('https://d.example/relx', 'releaseNotes', false, destinations)).toBe(false);
    expect(isAllowedUpdateDestination('https://d.example/rel/x', 'download', false, destinations)).toBe(false);
  });

  it.each(['installer', '', '__proto__', 'constructor', 'toString'])(
    'refuses the unknown kind %j instead of throwing',
    (kind) => {
      const url = `${updateOrigin}/releases/0.2.0/`;
      const unknownKind = kind as UpdateDestinationKind;
      expect(isAllowedUpdateDestination(url, unknownKind)).toBe(false);
      expect(isAllowedUpdateDestination(url, unknownKind, false, undefined, 'store')).toBe(false);
    },
  );

  it('refuses a destination list that is not a list of texts', () => {
    const damaged = { releaseNotes: 'https://d.example/rel/', download: [42] } as unknown as UpdateDestinations;
    expect(isAllowedUpdateDestination('https://d.example/rel/x', 'releaseNotes', false, damaged)).toBe(false);
    expect(isAllowedUpdateDestination('https://d.example/rel/x', 'download', false, damaged)).toBe(false);
  });
});

describe('openUpdateDestination', () => {
  afterEach(() => {
    delete (window as unknown as Record<string, unknown>)[desktopBridgeGlobal];
    vi.restoreAllMocks();
  });

  it('opens nothing for an address outside the destinations', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const invoke = vi.fn();
    (window as unknown as Record<string, unknown>)[desktopBridgeGlobal] = { invoke };
    await expect(openUpdateDestination('https://evil.test/releases/', 'download', false)).rejects.toThrow(
      'Update destination is not configured',
    );
    await expect(
      openUpdateDestination(`${updateOrigin}/releases/`, 'other' as UpdateDestinationKind, false),
    ).rejects.toThrow('Update destination is not configured');
    expect(open).not.toHaveBeenCalled();
    expect(invoke).not.toHaveBeenCalled();
  });

  it('asks the shell when its bridge is present, else opens a new window', async () => {
    const url = `${updateOrigin}/releases/0.2.0/`;
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openUpdateDestination(url, 'releaseNotes', false);
    expect(open).toHaveBeenCalledWith(url, '_blank', 'noopener,noreferrer');
    const invoke = vi.fn().mockRejectedValue('update destination is not configured');
    (window as unknown as Record<string, unknown>)[desktopBridgeGlobal] = { invoke };
    await expect(openUpdateDestination(url, 'download', false)).rejects.toThrow('update destination is not configured');
    expect(invoke).toHaveBeenCalledWith('open_update_url', { url, kind: 'download' });
  });
});
