/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_HALVANE_UPDATE_MANIFEST_URL?: string;
  readonly VITE_HALVANE_STANDALONE_INSTALLER_URL?: string;
  readonly VITE_HALVANE_UPDATE_ORIGIN?: string;
  readonly VITE_HALVANE_LOOPBACK_STAND_INS?: string;
}
