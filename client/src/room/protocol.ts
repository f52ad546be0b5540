// Room server protocol: constants, base address, HTTP requests and WebSocket frame texts.
import type {
  CreateRoomBody,
  CreateRoomResponse,
  PublicRoomQuery,
  PublicRoomSummary,
  RoomPreviewResponse,
} from './types';

export const roomProtocolMajor = 3;
export const roomProtocolMinor = 2;

/** Name of the build setting that holds the Room server base URL. */
export const realtimeBaseUrlSetting = 'VITE_ROOM_SERVER_URL';

export function normalizeRoomCode(code: string): string {
  return code.trim().toUpperCase();
}

const loopbackHosts = new Set(['localhost', '127.0.0.1', '[::1]']);

/** Checks the Room server base URL; throws with the fixed texts callers show. */
export function validateRealtimeBaseUrl(setting: string | undefined | null): string {
  const trimmed = (setting ?? '').trim();
  if (trimmed === '') throw new Error(`DEPLOYMENT_CONFIG_REQUIRED: ${realtimeBaseUrlSetting}`);
  const url = new URL(trimmed);
  const schemeOk = url.protocol === 'https:' || (url.protocol === 'http:' && loopbackHosts.has(url.hostname));
  if (!schemeOk || url.username !== '' || url.password !== '' || url.search !== '' || url.hash !== '') {
    throw new Error('Invalid realtime deployment URL');
  }
  return stripOneTrailingSlash(url.href);
}

export function realtimeBaseUrl(): string {
  const env = import.meta.env as Record<string, string | undefined>;
  return validateRealtimeBaseUrl(env[realtimeBaseUrlSetting]);
}

function stripOneTrailingSlash(text: string): string {
  return text.endsWith('/') ? text.slice(0, -1) : text;
}

export class RoomRequestError extends Error {
  readonly code: string;
  readonly status: number;
  constructor(message: string, code: string, status: number) {
    super(message);
    this.name = 'RoomRequestError';
    this.code = code;
    this.status = status;
  }
}

export async function readRoomResponse<T = unknown>(response: Response): Promise<T> {
  let body: unknown = null;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  if (response.status < 200 || response.status > 299) {
    const record = body !== null && typeof body === 'object' ? (body as Record<string, unknown>) : {};
    const message =
      typeof record.message === 'string' ? record.message : `Realtime request failed (${response.status})`;
    const code = typeof record.code === 'string' ? record.code : 'REQUEST_FAILED';
    throw new RoomRequestError(message, code, response.status);
  }
  return body as T;
}

export async function createRoomRequest(
  body: CreateRoomBody,
  baseUrl: string = realtimeBaseUrl(),
): Promise<CreateRoomResponse> {
  const ordered = {
    name: body.name,
    mapId: body.mapId,
    mode: body.mode,
    language: body.language,
    maxParticipants: body.maxParticipants,
    isPublic: body.isPublic,
    mapDataRevision: body.mapDataRevision,
    taskDataRevision: body.taskDataRevision,
  };
  const response = await fetch(`${stripOneTrailingSlash(baseUrl)}/rooms`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(ordered),
  });
  return readRoomResponse<CreateRoomResponse>(response);
}

export async function fetchInvitePreview(
  invite: string,
  baseUrl: string = realtimeBaseUrl(),
): Promise<RoomPreviewResponse> {
  const code = encodeURIComponent(roomCodeFromInvite(invite));
  const response = await fetch(`${stripOneTrailingSlash(baseUrl)}/invites/${code}/preview`);
  return readRoomResponse<RoomPreviewResponse>(response);
}

export async function fetchRoomPreview(
  roomId: string,
  baseUrl: string = realtimeBaseUrl(),
): Promise<RoomPreviewResponse> {
  const id = encodeURIComponent(normalizeRoomCode(roomId));
  const response = await fetch(`${stripOneTrailingSlash(baseUrl)}/rooms/${id}/preview`);
  return readRoomResponse<RoomPreviewResponse>(response);
}

export function publicRoomsSearch(query: PublicRoomQuery): URLSearchParams {
  const params = new URLSearchParams();
  const q = query.q.trim();
  if ([...q].length >= 2) params.append('q', q);
  for (const mode of query.modes) params.append('mode', mode);
  for (const language of query.languages) params.append('language', language);
  if (query.mapId !== '') params.append('mapId', query.mapId);
  if (query.hideFull) params.append('hideFull', 'true');
  params.append('preferredMode', query.preferredMode);
  params.append('preferredLanguage', query.preferredLanguage);
  return params;
}

export async function fetchPublicRooms(
  query: PublicRoomQuery,
  baseUrl: string = realtimeBaseUrl(),
): Promise<{ rooms: PublicRoomSummary[] }> {
  const response = await fetch(`${stripOneTrailingSlash(baseUrl)}/public-rooms?${publicRoomsSearch(query).toString()}`);
  return readRoomResponse<{ rooms: PublicRoomSummary[] }>(response);
}

/** The Room code of an invite link, a link ending in the code, or a bare code. */
export function roomCodeFromInvite(text: string): string {
  const trimmed = text.trim();
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return normalizeRoomCode(trimmed);
  }
  const room = url.searchParams.get('room');
  if (room !== null && room.trim() !== '') return normalizeRoomCode(room);
  const segments = url.pathname.split('/').filter((segment) => segment !== '');
  const last = segments.at(-1);
  if (last !== undefined) return normalizeRoomCode(decodeSegment(last));
  return normalizeRoomCode(trimmed);
}

function decodeSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

export function roomSocketUrl(baseUrl: string, roomId: string): string {
  const base = stripOneTrailingSlash(baseUrl);
  const address = `${base}/rooms/${encodeURIComponent(normalizeRoomCode(roomId))}/ws`;
  if (address.startsWith('https:')) return `wss:${address.slice('https:'.length)}`;
  if (address.startsWith('http:')) return `ws:${address.slice('http:'.length)}`;
  return address;
}

export interface RoomEnvelope {
  protocolMajor: number;
  protocolMinor: number;
  message: { type: string; payload?: unknown; clientOpId?: unknown };
}

export function isRoomEnvelope(value: unknown): value is RoomEnvelope {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const record = value as Record<string, unknown>;
  if (record.protocolMajor !== roomProtocolMajor) return false;
  const minor = record.protocolMinor;
  if (typeof minor !== 'number' || !Number.isInteger(minor) || minor < 0) return false;
  const message = record.message;
  if (message === null || typeof message !== 'object' || Array.isArray(message)) return false;
  return typeof (message as Record<string, unknown>).type === 'string';
}

/** One client frame in the fixed key order; hello and pong pass no operation id. */
export function roomFrameText(type: string, payload: unknown, clientOpId?: string): string {
  const message: Record<string, unknown> = { type, payload };
  if (clientOpId !== undefined) message.clientOpId = clientOpId;
  return JSON.stringify({ protocolMajor: roomProtocolMajor, protocolMinor: roomProtocolMinor, message });
}

export const pingEnvelopeText = JSON.stringify({
  protocolMajor: roomProtocolMajor,
  protocolMinor: 0,
  message: { type: 'protocol.ping', payload: { sentAt: '' } },
});

export function newClientOpId(prefix = 'op'): string {
  const cryptoApi = globalThis.crypto as Crypto | undefined;
  if (cryptoApi !== undefined && typeof cryptoApi.randomUUID === 'function') {
    return `${prefix}-${cryptoApi.randomUUID()}`;
  }
  return `${prefix}-${Date.now()}-${Math.random().toString(36).slice(2)}`;
}
