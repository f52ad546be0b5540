// Fixed knowledge about releases. The destinations equal the desktop shell's compiled-in list.

export const appVersion = '0.1.9';
/**
 * Only a development build, or a build for the local run against the loopback stand-ins, may
 * use update addresses on the local machine.
 */
export const developmentBuild: boolean =
  import.meta.env.DEV === true || setting(import.meta.env.VITE_HALVANE_LOOPBACK_STAND_INS) === 'true';
export type UpdateChannel = 'standard' | 'store';
export const updateChannel: UpdateChannel = 'standard';
export const roomProtocolMajor = 3;

export type UpdateDestinationKind = 'releaseNotes' | 'download';
export type UpdateDestinations = Readonly<Record<UpdateDestinationKind, readonly string[]>>;

/** Build setting; the local run names the download-host stand-in. */
export const updateOrigin: string =
  setting(import.meta.env.VITE_HALVANE_UPDATE_ORIGIN).replace(/\/+$/, '') || 'https://downloads.halvane.app';
export const updateDestinations: UpdateDestinations = Object.freeze({
  releaseNotes: Object.freeze([`${updateOrigin}/releases/`]),
  download: Object.freeze([`${updateOrigin}/releases/`]),
});

/** The product page in Microsoft Store. */
export const storeDestination = 'https://apps.microsoft.com/detail/halvane';

function setting(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

/** Build setting; empty until a deployment names the published manifest. */
export const updateManifestUrl: string = setting(import.meta.env.VITE_HALVANE_UPDATE_MANIFEST_URL);
/** Build setting; offered only when it lies under the download destinations. */
export const standaloneInstallerUrl: string = setting(import.meta.env.VITE_HALVANE_STANDALONE_INSTALLER_URL);
