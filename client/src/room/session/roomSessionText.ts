// Texts and small rules of the Room session: error texts by code, the Room name rule and the
// default Room name.
import { copyFor, type Copy } from '../../text/copy';
import type { Language } from '../../preferences/preferences';
import type { GameMode, RoomErrorPayload, RoomLanguage } from '../types';
import { pairFor, textPair } from '../../text/textPairs';
import { RoomText } from '../roomText';

export const RoomSessionText = textPair(
  {
    updateRequired: 'Room接続にはアプリの更新が必要です。',
    kicked: 'Roomから退出させられました',
    roomEnded: 'Roomが終了しました',
    reconnectExpired: 'Roomへの再接続の期限が切れました',
    privateTransitionWait: '公開一覧からの削除を確認中です。完了までは公開Roomのままです。',
    roomNowPrivate: 'Roomは非公開になりました',
    directoryFailed: '公開Roomを取得できませんでした',
    rejoinRefused: 'この端末はこのRoomに再参加できません',
    roomFull: 'Roomが満員です',
  },
  {
    updateRequired: 'Update the app before connecting to a Room.',
    kicked: 'You were removed from the Room',
    roomEnded: 'The Room ended',
    reconnectExpired: 'Room reconnect grace period expired',
    privateTransitionWait: 'Waiting for Directory removal; the Room is still Public.',
    roomNowPrivate: 'The Room is now private',
    directoryFailed: 'Could not load public Rooms',
    rejoinRefused: 'This device cannot rejoin this Room',
    roomFull: 'The Room is full',
  },
);

export const updateRequiredText = (language: Language) => RoomSessionText[language].updateRequired;
export const kickedText = (language: Language) => RoomSessionText[language].kicked;
export const roomEndedText = (language: Language) => RoomSessionText[language].roomEnded;
export const reconnectExpiredText = (language: Language) => RoomSessionText[language].reconnectExpired;
export const notConnectedText = (language: Language) => copyFor(language).roomNotConnected;

/** The status text beside the Room title; nothing when closed or failed. */
export function roomStatusText(status: string, copy: Copy): string {
  if (status === 'connecting') return copy.roomConnecting;
  if (status === 'connected') return copy.roomConnected;
  if (status === 'reconnecting') return copy.roomReconnecting;
  return '';
}

export const privateTransitionWaitText = (language: Language) => RoomSessionText[language].privateTransitionWait;
export const roomNowPrivateText = (language: Language) => RoomSessionText[language].roomNowPrivate;
export const directoryFailedText = (language: Language) => RoomSessionText[language].directoryFailed;
// A failure without a message of its own shows these as they stand, in either language.
export const createFailedText = 'Room could not be created';
export const inviteNotFoundText = 'Room could not be found';

export function joinRejectedText(payload: RoomErrorPayload, language: Language): string {
  if (payload.code === 'ROOM_KICKED') return RoomSessionText[language].rejoinRefused;
  if (payload.code === 'ROOM_FULL') return RoomSessionText[language].roomFull;
  return payload.message;
}

const errorTextJa: Readonly<Record<string, string>> = {
  PRIVATE_TRANSITION_PENDING: '公開一覧からの削除を確認中です。完了までは公開Roomのままです。',
  ROOM_UPDATE_CANCELLED: '待機中にRoomの状態が変わりました。設定を確認して再度保存してください。',
  ROOM_UPDATE_PENDING: '公開設定の変更を確認中です。少しお待ちください。',
  INVITE_REISSUE_RETRYING: '招待の再発行を再試行中です。新しいcodeが表示されるまで、現在の招待を利用できます。',
  INVITE_REISSUE_PENDING: 'Room情報を同期中です。少し待ってから再度お試しください。',
  INVITE_REISSUE_COOLDOWN: '招待は再発行後60秒間、再度発行できません。',
};

/** The Room error text for a client error; English shows the server's message as it is. */
export function roomErrorText(message: string, payload: RoomErrorPayload | undefined, language: Language): string {
  if (payload === undefined || language === 'en') return message;
  return errorTextJa[payload.code] ?? message;
}

// Operations on the Room's objects: a refusal is shown where the player acted, on the map.
const objectOperationPrefixes = ['pin-', 'stroke-', 'manual-reset-', 'manual-undo-'];

/** Where a refusal of the operation `clientOpId` is shown: the chat field, the map, or the Room dialogs. */
export function refusalPlace(clientOpId: string | undefined): 'chat' | 'map' | 'dialog' {
  if (clientOpId === undefined) return 'dialog';
  if (clientOpId.startsWith('chat-')) return 'chat';
  return objectOperationPrefixes.some((prefix) => clientOpId.startsWith(prefix)) ? 'map' : 'dialog';
}

/** When a reissue may be tried again after a cooldown answer: 1 s to 60 s from now. */
export function reissueCooldownUntil(now: number, retryAfterMs: number | undefined): number {
  const wait = typeof retryAfterMs === 'number' && Number.isFinite(retryAfterMs) ? retryAfterMs : 60_000;
  return now + Math.min(60_000, Math.max(1_000, wait));
}

/** 2 to 40 code points once trimmed, and no control character anywhere. */
export function isValidRoomName(name: string): boolean {
  // eslint-disable-next-line no-control-regex -- the pattern is there to find control characters
  if (/[\u0000-\u001f\u007f]/u.test(name)) return false;
  const length = [...name.trim()].length;
  return length >= 2 && length <= 40;
}

export function defaultRoomName(mode: GameMode, language: RoomLanguage, mapName: string): string {
  const modeText = mode === 'pvp' ? 'PvP' : mode === 'pve' ? 'PvE' : 'PvP Season';
  const map = mapName.trim();
  return `[${modeText}][${pairFor(RoomText, language).languageTag}]${map === '' ? 'Map' : map}`;
}

export const clampParticipants = (value: number) =>
  Number.isFinite(value) ? Math.min(20, Math.max(2, Math.round(value))) : 2;
