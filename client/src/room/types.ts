// Records that cross the wire between the web application and the Room server.
import type { GameMode, MapCoordinate } from '../data/types';
import type { ManualPin, SelfPositionDirection, Stroke } from '../map/mapTypes';
import type { ChatMessage } from '../preferences/memoMessages';
import type { Language } from '../preferences/preferences';
import type { SharedTask } from '../tasks/sharedTask';

export type { GameMode };
/** A Room speaks one of the interface's languages. */
export type RoomLanguage = Language;
export type RoomPlatform = 'desktop' | 'browser';

export interface RoomMetadata {
  roomId: string;
  inviteCode: string;
  name: string;
  isPublic: boolean;
  language: RoomLanguage;
  mode: GameMode;
  mapId: string;
  maxParticipants: number;
  mapDataRevision: string;
  taskDataRevision: string;
}

export interface RoomMember {
  memberId: string;
  displayName: string;
  color: string;
  isLeader: boolean;
  isConnected: boolean;
  platform: RoomPlatform;
}

export type { SharedTask };

export interface SelfPosition {
  memberId: string;
  mapId: string;
  coordinate: MapCoordinate;
  direction: SelfPositionDirection;
  updatedAt: string;
}

export type SelfPositionPayload = Omit<SelfPosition, 'memberId'>;

export interface BlockedMember {
  blockId: string;
  displayName: string;
  kickedAt: string;
}

/** The grant a join presents; kinds other than "invite" are passed back as the server gave them. */
export interface RoomAccess {
  kind: string;
  inviteCode?: string;
  [key: string]: unknown;
}

export interface RoomState {
  metadata: RoomMetadata;
  members: RoomMember[];
  chat: ChatMessage[];
  manualPins: ManualPin[];
  strokes: Stroke[];
  sharedTasks: SharedTask[];
  selfPositions: SelfPosition[];
}

export const roomStateKeys = [
  'metadata',
  'members',
  'chat',
  'manualPins',
  'strokes',
  'sharedTasks',
  'selfPositions',
] as const satisfies readonly (keyof RoomState)[];

export interface RoomPreview {
  roomId: string;
  name: string;
  mapId: string;
  mode: GameMode;
  language: RoomLanguage;
  memberCount: number;
  maxParticipants: number;
  joinable: boolean;
  mapDataRevision: string;
  taskDataRevision: string;
}

export interface PublicRoomSummary {
  roomId: string;
  name: string;
  memberCount: number;
  maxParticipants: number;
  leaderDisplayName: string;
  mapId: string;
  mode: GameMode;
  language: RoomLanguage;
  joinable: boolean;
}

export interface RoomJoinIntent {
  roomId: string;
  access: RoomAccess;
  clientId: string;
  sessionId: string;
  displayName: string;
  color: string;
  language: RoomLanguage;
  mode: GameMode;
  platform: RoomPlatform;
}

export interface RoomErrorPayload {
  message: string;
  code: string;
  clientOpId?: string;
  retryAfterMs?: number;
}

export interface CreateRoomBody {
  name: string;
  mapId: string;
  mode: GameMode;
  language: RoomLanguage;
  maxParticipants: number;
  isPublic: boolean;
  mapDataRevision: string;
  taskDataRevision: string;
}

export interface CreateRoomResponse {
  metadata: RoomMetadata;
  inviteCode: string;
}

export interface RoomPreviewResponse {
  preview: RoomPreview;
  access: RoomAccess;
}

export interface PublicRoomQuery {
  q: string;
  modes: GameMode[];
  languages: RoomLanguage[];
  mapId: string;
  hideFull: boolean;
  preferredMode: GameMode;
  preferredLanguage: RoomLanguage;
  preferredMapId: string;
  scrollTop: number;
}

export type RoomSettingsUpdate = Partial<
  Pick<RoomMetadata, 'name' | 'language' | 'maxParticipants' | 'mapId' | 'isPublic'>
>;
