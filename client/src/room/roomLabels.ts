import type { Copy } from '../text/copy';
import type { GameMode } from './types';

export function modeText(mode: GameMode, copy: Copy): string {
  return mode === 'pvp-season' ? copy.modeSeason : mode === 'pve' ? copy.modePve : copy.modePvp;
}
