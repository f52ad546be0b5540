import type { Copy } from '../text/copy';
import type { GameMode, RoomLanguage } from './types';
import { pairFor } from '../text/textPairs';
import { RoomText } from './roomText';

export function modeText(mode: GameMode, copy: Copy): string {
  return mode === 'pvp-season' ? copy.modeSeason : mode === 'pve' ? copy.modePve : copy.modePvp;
}

export const languageName = (language: RoomLanguage) => pairFor(RoomText, language).languageName;
