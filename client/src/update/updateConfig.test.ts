import { afterEach, describe, expect, it, vi } from 'vitest';

// The settings are read when the module is evaluated, so each case loads it afresh.
async function configWith(env: Record<string, string>) {
  vi.resetModules();
  // As in a production build: only the stand-in setting may admit loopback addresses.
  vi.stubEnv('DEV', false);
  for (const [key, value] of Object.entries(env)) vi.stubEnv(key, value);
  const config = await import('./updateConfig');
  const urls = await import('./updateUrls');
  return { config, urls };
}

afterEach(() => vi.unstubAllEnvs());

describe('update build settings', () => {
  it('offers nothing and keeps the deployment host when nothing is set', async () => {
    const { config, urls } = await configWith({
      VITE_HALVANE_STANDALONE_INSTALLER_URL: '',
      VITE_HALVANE_UPDATE_ORIGIN: '',
      VITE_HALVANE_LOOPBACK_STAND_INS: '',
    });
    expect(config.updateOrigin).toBe('https://downloads.halvane.app');
    expect(config.standaloneInstallerUrl).toBe('');
    expect(urls.isAllowedUpdateDestination(config.standaloneInstallerUrl, 'download', config.developmentBuild)).toBe(
      false,
    );
  });

  it('accepts the local run installer on the download-host stand-in', async () => {
    const installer = 'http://127.0.0.1:8788/releases/0.1.9/Halvane-0.1.9-x64-setup.exe';
    const { config, urls } = await configWith({
      VITE_HALVANE_STANDALONE_INSTALLER_URL: ` ${installer} `,
      VITE_HALVANE_UPDATE_ORIGIN: 'http://127.0.0.1:8788/',
      VITE_HALVANE_LOOPBACK_STAND_INS: 'true',
    });
    expect(config.standaloneInstallerUrl).toBe(installer);
    expect(config.updateDestinations.download).toEqual(['http://127.0.0.1:8788/releases/']);
    expect(config.developmentBuild).toBe(true);
    expect(urls.isAllowedUpdateDestination(installer, 'download', config.developmentBuild)).toBe(true);
    // Off the releases path or on another port it stays refused.
    expect(urls.isAllowedUpdateDestination('http://127.0.0.1:8788/data/v2/x.exe', 'download', true)).toBe(false);
    expect(urls.isAllowedUpdateDestination('http://127.0.0.1:9999/releases/x.exe', 'download', true)).toBe(false);
  });

  it('refuses a loopback installer in a build that is not for the stand-ins', async () => {
    const installer = 'http://127.0.0.1:8788/releases/0.1.9/Halvane-0.1.9-x64-setup.exe';
    const { config, urls } = await configWith({
      VITE_HALVANE_STANDALONE_INSTALLER_URL: installer,
      VITE_HALVANE_UPDATE_ORIGIN: 'http://127.0.0.1:8788',
      VITE_HALVANE_LOOPBACK_STAND_INS: '',
    });
    expect(config.developmentBuild).toBe(false);
    expect(urls.isAllowedUpdateDestination(installer, 'download', config.developmentBuild)).toBe(false);
  });
});
