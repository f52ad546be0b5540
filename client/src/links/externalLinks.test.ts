import { afterEach, describe, expect, it, vi } from 'vitest';
import { desktopBridgeGlobal } from '../platform/desktopBridge';
import {
  externalHostAllowList,
  isAllowedExternalUrl,
  openExternalUrl,
  supportDestination,
  validSupportUrl,
} from './externalLinks';

const allowedHost = [...externalHostAllowList][0];
const support = supportDestination.url;

describe('isAllowedExternalUrl', () => {
  it.each([
    [`https://${allowedHost}/task/1`, true],
    [`https://${allowedHost.toUpperCase()}/task/1`, true],
    [`https://${allowedHost}:443/task/1`, true],
    [`https://${allowedHost}.`, false],
    [`http://${allowedHost}/task/1`, false],
    [`https://user@${allowedHost}/`, false],
    [`https://:secret@${allowedHost}/`, false],
    [`https://${allowedHost}:8443/`, false],
    [`https://sub.${allowedHost}/`, false],
    [`https://${allowedHost}.evil.test/`, false],
    [`https://evil.test/${allowedHost}`, false],
    [`https://evil.test/?u=https://${allowedHost}`, false],
    [`//${allowedHost}/`, false],
    [`${allowedHost}/task`, false],
    ['javascript:alert(1)', false],
    ['not a url', false],
    [support, true],
    [`  ${support}  `, true],
    [`${support}extra`, false],
  ])('%s -> %s', (url, allowed) => expect(isAllowedExternalUrl(url)).toBe(allowed));

  it('holds eight exact host names', () => {
    expect(externalHostAllowList.size).toBe(8);
    for (const host of externalHostAllowList) expect(new URL(`https://${host}/`).hostname).toBe(host);
  });
});

describe('validSupportUrl', () => {
  it('accepts only the exact normalised support address', () => {
    expect(validSupportUrl(` ${support}\n`)).toBe(support);
    expect(validSupportUrl(support.toUpperCase())).toBe(support);
    expect(validSupportUrl(`${support}page`)).toBeNull();
    expect(validSupportUrl('::')).toBeNull();
    expect(validSupportUrl('https://support.example/', { url: 'https://support.example' })).toBeNull();
  });
});

describe('openExternalUrl', () => {
  afterEach(() => {
    delete (window as unknown as Record<string, unknown>)[desktopBridgeGlobal];
  });
  const url = `https://${allowedHost}/task/1`;

  it('opens a new window without a way back to the page in a browser', async () => {
    const opener = { open: vi.fn() };
    await openExternalUrl(url, opener);
    expect(opener.open).toHaveBeenCalledWith(url, '_blank', 'noopener,noreferrer');
  });

  it('refuses an address outside the list and opens nothing', async () => {
    const opener = { open: vi.fn() };
    const invoke = vi.fn();
    (window as unknown as Record<string, unknown>)[desktopBridgeGlobal] = { invoke };
    await expect(openExternalUrl('https://evil.test/', opener)).rejects.toThrow('External URL is not allowed');
    expect(opener.open).not.toHaveBeenCalled();
    expect(invoke).not.toHaveBeenCalled();
  });

  it('hands the address to the shell when the bridge is present and carries its refusal', async () => {
    const opener = { open: vi.fn() };
    const invoke = vi.fn().mockResolvedValueOnce(null).mockRejectedValueOnce('external URL is not allowed');
    (window as unknown as Record<string, unknown>)[desktopBridgeGlobal] = { invoke };
    await openExternalUrl(url, opener);
    expect(invoke).toHaveBeenCalledWith('open_external_url', { url });
    await expect(openExternalUrl(url, opener)).rejects.toThrow('external URL is not allowed');
    expect(opener.open).not.toHaveBeenCalled();
  });
});
