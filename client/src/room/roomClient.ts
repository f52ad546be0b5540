// One Room connection: hello and join, liveness, bounded reconnection and the send operations.
import {
  isRoomEnvelope,
  newClientOpId,
  normalizeRoomCode,
  pingEnvelopeText,
  realtimeBaseUrl,
  roomFrameText,
  roomSocketUrl,
} from './protocol';
import { appVersion } from '../update/updateConfig';
import { usableSelfPositions, withUsableSelfPositions } from './positionRules';
import { mergeRoomStatePatch } from './roomStateMerge';
import type { ManualPin, Stroke } from '../map/mapTypes';
import type { ChatReference, SoundKind } from '../preferences/memoMessages';
import type {
  BlockedMember,
  RoomErrorPayload,
  RoomJoinIntent,
  RoomSettingsUpdate,
  RoomState,
  SelfPositionPayload,
} from './types';
import { pairFor } from '../text/textPairs';
import { RoomText } from './roomText';

export const livenessTickMs = 5_000;
export const livenessSilenceMs = 60_000;
export const livenessPingWaitMs = 10_000;
export const reconnectDelayMs = 1_000;
export const reconnectWindowMs = 120_000;

export type RoomConnectionStatus = 'connecting' | 'connected' | 'reconnecting' | 'error' | 'closed';

export interface RoomClientCallbacks {
  canConnect?: () => boolean;
  onState: (state: RoomState, kind: 'initial' | 'update') => void;
  onMemberId?: (memberId: string) => void;
  onStatus?: (status: RoomConnectionStatus) => void;
  onKicked?: () => void;
  /**
   * The client has given up on a Room it had joined: the reconnection window ran out, or a rejoin
   * was answered that the Room no longer exists. The status is "error" and the client is stopped.
   */
  onEnded?: (reason: 'reconnect-expired' | 'room-ended') => void;
  onJoinRejected?: (payload: RoomErrorPayload) => void;
  onError?: (message: string, payload?: RoomErrorPayload) => void;
  onBlocklist?: (members: BlockedMember[]) => void;
}

/** The part of the browser WebSocket the client uses. */
export interface RoomSocket {
  readonly readyState: number;
  binaryType: string;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: { code: number; reason?: string }) => void) | null;
  send(data: string): void;
  close(code?: number, reason?: string): void;
}

export type RoomSocketFactory = new (url: string) => RoomSocket;

export interface RoomClock {
  now(): number;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface RoomClientEnvironment {
  /** The WebSocket constructor; null means the environment has none. */
  WebSocket?: RoomSocketFactory | null;
  clock?: RoomClock;
}

const socketOpen = 1;

const systemClock: RoomClock = {
  now: () => Date.now(),
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
};

function updateRequiredText(language: string): string {
  return pairFor(RoomText, language).updateRequired;
}

export class RoomClient {
  readonly callbacks: RoomClientCallbacks;
  readonly input: RoomJoinIntent;
  readonly baseUrl: string;
  private readonly socketFactory: RoomSocketFactory | null;
  private readonly clock: RoomClock;
  private socket: RoomSocket | null = null;
  private stopped = false;
  private reconnectTimer: unknown = null;
  private livenessTimer: unknown = null;
  private livenessPingTimer: unknown = null;
  private reconnectDeadline = 0;
  private hasConnected = false;
  private disconnectEpisodeActive = false;
  private lastServerResponse = 0;
  private memberId: string | null = null;
  private sharedTaskSignature: string | null = null;
  private roomState: RoomState | null = null;

  constructor(
    input: RoomJoinIntent,
    callbacks: RoomClientCallbacks,
    baseUrl?: string,
    environment: RoomClientEnvironment = {},
  ) {
    this.callbacks = callbacks;
    this.input = { ...input, roomId: normalizeRoomCode(input.roomId) };
    this.baseUrl = (baseUrl ?? realtimeBaseUrl()).replace(/\/$/, '');
    const ambient = (globalThis as { WebSocket?: RoomSocketFactory }).WebSocket ?? null;
    this.socketFactory = environment.WebSocket === undefined ? ambient : environment.WebSocket;
    this.clock = environment.clock ?? systemClock;
  }

  get currentMemberId(): string | null {
    return this.memberId;
  }

  get state(): RoomState | null {
    return this.roomState;
  }

  connect(): void {
    this.stopped = false;
    this.reconnectDeadline = 0;
    this.hasConnected = false;
    this.disconnectEpisodeActive = false;
    this.open(false);
  }

  stop(): void {
    this.stopped = true;
    this.clearTimers();
    const socket = this.socket;
    if (socket !== null && socket.readyState === socketOpen && this.memberId !== null) {
      socket.send(roomFrameText('room.leave', { reason: 'leave' }, newClientOpId('leave')));
    }
    this.socket = null;
    socket?.close(1000, 'client left');
    this.setStatus('closed');
  }

  // --- send operations -------------------------------------------------------------------

  sendChat(text: string, reference?: ChatReference, sound?: SoundKind): boolean {
    return this.sendChatOp(text, reference, sound) !== null;
  }

  /** The same send, answering the operation id a refusal will name, or null when nothing was sent. */
  sendChatOp(text: string, reference?: ChatReference, sound?: SoundKind): string | null {
    const payload: Record<string, unknown> = { text };
    if (reference !== undefined) payload.reference = reference;
    if (sound !== undefined) payload.sound = sound;
    return this.send('room.chat.send', payload, 'chat');
  }

  createPin(pin: ManualPin): string | null {
    const { pinId, mapId, type, coordinate, memo, createdAt } = pin;
    return this.send('room.pin.create', { pinId, mapId, type, coordinate, memo, createdAt }, 'pin');
  }

  deletePin(objectId: string, scope: 'own' | 'any' = 'any', operationId?: string): boolean {
    return this.send('room.pin.delete', deletePayload(objectId, scope, operationId), 'pin-delete') !== null;
  }

  updatePin(update: { pinId: string; memo: string }): boolean {
    return (
      this.send('room.pin.update', { pinId: update.pinId, memo: update.memo.slice(0, 100) }, 'pin-update') !== null
    );
  }

  createStroke(stroke: Stroke): string | null {
    const { strokeId, mapId, points, createdAt } = stroke;
    return this.send('room.stroke.create', { strokeId, mapId, points, createdAt }, 'stroke');
  }

  deleteStroke(objectId: string, scope: 'own' | 'any' = 'any', operationId?: string): boolean {
    return this.send('room.stroke.delete', deletePayload(objectId, scope, operationId), 'stroke-delete') !== null;
  }

  resetManualObjects(): boolean {
    return this.send('room.manual.reset', {}, 'manual-reset') !== null;
  }

  undoManualOperation(): boolean {
    return this.send('room.manual.undo', {}, 'manual-undo') !== null;
  }

  updateRoom(settings: RoomSettingsUpdate): boolean {
    return this.send('room.update', settings, 'room-update') !== null;
  }

  updateSelfProfile(profile: { displayName: string; color: string }): boolean {
    return (
      this.send(
        'room.member.update-self',
        { displayName: profile.displayName, color: profile.color },
        'member-update',
      ) !== null
    );
  }

  kickMember(memberId: string, blockRejoin = true): boolean {
    return this.send('room.member.kick', { memberId, blockRejoin }, 'member-kick') !== null;
  }

  reissueInvite(): boolean {
    return this.send('room.invite.reissue', {}, 'invite-reissue') !== null;
  }

  requestBlocklist(): boolean {
    return this.send('room.blocklist.request', {}, 'blocklist') !== null;
  }

  unblockMember(blockId: string): boolean {
    return this.send('room.blocklist.unblock', { blockId }, 'unblock') !== null;
  }

  updateSelfPosition(position: SelfPositionPayload): boolean {
    const { mapId, coordinate, direction, updatedAt } = position;
    return (
      this.send('room.self-position.update', { mapId, coordinate, direction, updatedAt }, 'self-position') !== null
    );
  }

  clearSelfPosition(): boolean {
    return this.send('room.self-position.clear', {}, 'self-position-clear') !== null;
  }

  shareTasks(taskIds: readonly string[]): boolean {
    const ids = [...new Set(taskIds.map((id) => id.toLowerCase()))].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    const signature = JSON.stringify(ids);
    if (signature === this.sharedTaskSignature) return this.isOpen();
    const sent = this.send('room.tasks.share', { tasks: ids.map((taskId) => ({ taskId })) }, 'tasks') !== null;
    if (sent) this.sharedTaskSignature = signature;
    return sent;
  }

  // --- connection ------------------------------------------------------------------------

  private isOpen(): boolean {
    return this.socket !== null && this.socket.readyState === socketOpen;
  }

  private send(type: string, payload: unknown, prefix: string): string | null {
    const socket = this.socket;
    if (socket === null || socket.readyState !== socketOpen) return null;
    const clientOpId = newClientOpId(prefix);
    socket.send(roomFrameText(type, payload, clientOpId));
    return clientOpId;
  }

  private sendRaw(text: string): void {
    const socket = this.socket;
    if (socket !== null && socket.readyState === socketOpen) socket.send(text);
  }

  private setStatus(status: RoomConnectionStatus): void {
    this.callbacks.onStatus?.(status);
  }

  private allowed(): boolean {
    return this.callbacks.canConnect === undefined || this.callbacks.canConnect();
  }

  private open(reconnection: boolean): void {
    if (!this.allowed()) {
      this.stopped = true;
      this.clearTimers();
      this.fail(updateRequiredText(this.input.language));
      return;
    }
    const Factory = this.socketFactory;
    if (this.stopped || Factory === null) {
      this.fail('WebSocket is not available in this environment');
      return;
    }
    this.setStatus(reconnection ? 'reconnecting' : 'connecting');
    this.sharedTaskSignature = null;
    let socket: RoomSocket;
    try {
      socket = new Factory(roomSocketUrl(this.baseUrl, this.input.roomId));
    } catch {
      this.fail('WebSocket is not available in this environment');
      return;
    }
    this.socket = socket;
    try {
      socket.binaryType = 'arraybuffer';
    } catch {
      // some implementations fix the binary type; Blob frames are decoded below
    }
    socket.onopen = () => this.handleOpen(socket);
    socket.onmessage = (event) => this.handleMessage(socket, event.data);
    socket.onerror = () => {
      if (this.socket === socket) this.callbacks.onError?.('Room connection error');
    };
    socket.onclose = (event) => this.handleClose(socket, event.code);
  }

  private handleOpen(socket: RoomSocket): void {
    if (this.socket !== socket) return;
    if (!this.allowed()) {
      this.stopped = true;
      this.clearTimers();
      socket.close();
      this.fail(updateRequiredText(this.input.language));
      return;
    }
    this.lastServerResponse = this.clock.now();
    this.sendRaw(
      roomFrameText('client.hello', {
        platform: this.input.platform,
        language: this.input.language,
        clientVersion: appVersion,
        features: ['state-patches'],
      }),
    );
    this.sendRaw(roomFrameText('room.join.intent', this.input, newClientOpId('join')));
    this.setStatus('connecting');
    this.startLiveness(socket);
  }

  private handleClose(socket: RoomSocket, code: number): void {
    // A socket replaced or stopped earlier must never disturb the current one.
    if (this.socket !== socket) return;
    this.socket = null;
    this.stopLiveness();
    if (code === 4003) {
      this.stopped = true;
      this.clearTimers();
      this.setStatus('closed');
      this.callbacks.onKicked?.();
      return;
    }
    if (this.stopped) return;
    if (this.hasConnected && !this.disconnectEpisodeActive) {
      this.disconnectEpisodeActive = true;
      this.reconnectDeadline = this.clock.now() + reconnectWindowMs;
    }
    this.scheduleReconnect();
  }

  private scheduleReconnect(): void {
    if (this.stopped) return;
    if (!this.hasConnected || (this.reconnectDeadline !== 0 && this.clock.now() >= this.reconnectDeadline)) {
      this.fail('Room reconnect grace period expired');
      if (this.hasConnected) {
        this.stopped = true;
        this.callbacks.onEnded?.('reconnect-expired');
      }
      return;
    }
    this.setStatus('reconnecting');
    if (this.reconnectTimer !== null) this.clock.clearTimeout(this.reconnectTimer);
    this.reconnectTimer = this.clock.setTimeout(() => {
      this.reconnectTimer = null;
      this.open(true);
    }, reconnectDelayMs);
  }

  private fail(text: string): void {
    this.clearTimers();
    this.setStatus('error');
    this.callbacks.onError?.(text);
  }

  private clearTimers(): void {
    if (this.reconnectTimer !== null) this.clock.clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
    this.stopLiveness();
  }

  private startLiveness(socket: RoomSocket): void {
    this.stopLiveness();
    this.livenessTimer = this.clock.setInterval(() => this.livenessTick(socket), livenessTickMs);
  }

  private stopLiveness(): void {
    if (this.livenessTimer !== null) this.clock.clearInterval(this.livenessTimer);
    this.livenessTimer = null;
    this.cancelPing();
  }

  private cancelPing(): void {
    if (this.livenessPingTimer !== null) this.clock.clearTimeout(this.livenessPingTimer);
    this.livenessPingTimer = null;
  }

  private livenessTick(socket: RoomSocket): void {
    if (this.socket !== socket || socket.readyState !== socketOpen) return;
    if (this.livenessPingTimer !== null) return;
    if (this.clock.now() - this.lastServerResponse < livenessSilenceMs) return;
    socket.send(pingEnvelopeText);
    this.livenessPingTimer = this.clock.setTimeout(() => {
      this.livenessPingTimer = null;
      if (this.socket === socket && this.clock.now() - this.lastServerResponse >= livenessPingWaitMs) {
        socket.close(4000, 'liveness timeout');
      }
    }, livenessPingWaitMs);
  }

  private handleMessage(socket: RoomSocket, data: unknown): void {
    if (this.socket !== socket) return;
    this.lastServerResponse = this.clock.now();
    if (typeof data === 'string') {
      this.receive(socket, data);
    } else if (isBinary(data)) {
      this.receive(socket, decodeUtf8(data));
    } else if (typeof Blob !== 'undefined' && data instanceof Blob) {
      void data.text().then(
        (text) => {
          if (this.socket === socket) this.receive(socket, text);
        },
        () => this.callbacks.onError?.('Invalid Room message'),
      );
    } else {
      this.callbacks.onError?.('Invalid Room message');
    }
  }

  private receive(socket: RoomSocket, text: string | null): void {
    let value: unknown;
    try {
      if (text === null) throw new Error('not UTF-8');
      value = JSON.parse(text);
    } catch {
      this.callbacks.onError?.('Invalid Room message');
      return;
    }
    if (!isRoomEnvelope(value)) {
      this.callbacks.onError?.('Unsupported Room protocol message');
      return;
    }
    this.cancelPing();
    const payload = (value.message.payload ?? {}) as Record<string, unknown>;
    switch (value.message.type) {
      case 'room.join.accepted': {
        const state = payload.state as RoomState;
        this.roomState = { ...state, selfPositions: usableSelfPositions(state.selfPositions) };
        this.memberId = payload.memberId as string;
        this.callbacks.onMemberId?.(this.memberId);
        this.callbacks.onState(this.roomState, 'initial');
        this.hasConnected = true;
        this.disconnectEpisodeActive = false;
        this.reconnectDeadline = 0;
        this.setStatus('connected');
        return;
      }
      case 'room.state': {
        const state = withUsableSelfPositions(payload.state as RoomState);
        this.roomState =
          this.roomState === null
            ? { ...state, selfPositions: usableSelfPositions(state.selfPositions) }
            : mergeRoomStatePatch(this.roomState, state);
        this.callbacks.onState(this.roomState, 'update');
        if (this.hasConnected) this.setStatus('connected');
        return;
      }
      case 'room.state.patch': {
        if (this.roomState === null) {
          socket.close(4000, 'snapshot required');
          return;
        }
        this.roomState = mergeRoomStatePatch(
          this.roomState,
          withUsableSelfPositions(payload.changes as Partial<RoomState>),
        );
        this.callbacks.onState(this.roomState, 'update');
        return;
      }
      case 'room.blocklist':
        this.callbacks.onBlocklist?.(payload.members as BlockedMember[]);
        return;
      case 'room.error': {
        this.sharedTaskSignature = null;
        const error = payload as unknown as RoomErrorPayload;
        if (!this.hasConnected) {
          this.stopped = true;
          this.clearTimers();
          this.socket = null;
          this.setStatus('closed');
          this.callbacks.onJoinRejected?.(error);
          socket.close(1000, 'join rejected');
          return;
        }
        // The Room is gone (a rejoin after a server restart): every further attempt would be answered the same.
        if (error.code === 'ROOM_NOT_FOUND') {
          this.stopped = true;
          this.clearTimers();
          this.socket = null;
          this.setStatus('error');
          this.callbacks.onEnded?.('room-ended');
          socket.close(1000, 'room ended');
          return;
        }
        this.callbacks.onError?.(error.message, error);
        return;
      }
      case 'protocol.error': {
        const error = payload as unknown as RoomErrorPayload;
        this.callbacks.onError?.(error.message, error);
        return;
      }
      case 'protocol.ping':
        this.sendRaw(roomFrameText('protocol.pong', value.message.payload));
        return;
      case 'protocol.pong':
        this.lastServerResponse = this.clock.now();
        return;
      default:
        return;
    }
  }
}

function deletePayload(objectId: string, scope: 'own' | 'any', operationId?: string): Record<string, unknown> {
  const payload: Record<string, unknown> = { objectId, scope };
  if (operationId !== undefined) payload.operationId = operationId;
  return payload;
}

// instanceof fails for buffers made in another realm (workers, test environments).
function isBinary(data: unknown): data is ArrayBuffer | ArrayBufferView {
  return ArrayBuffer.isView(data) || Object.prototype.toString.call(data) === '[object ArrayBuffer]';
}

function decodeUtf8(data: ArrayBuffer | ArrayBufferView): string | null {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(data);
  } catch {
    return null;
  }
}
