// The Room session of the root component: one client at a time, its callbacks, leaving, and
// the Room branch of the pin and stroke operations. LOCAL objects are never touched here.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { currentDataIndex } from '../../data/currentIndex';
import { dataIndexForRevision } from '../../data/dataIndexUpdate';
import type { DataIndex } from '../../data/types';
import { newLocalId } from '../../foundation/identifiers';
import { useRipples } from '../../foundation/useRipples';
import { isValidDisplayName, type LocalPreferences } from '../../preferences/preferences';
import type { Platform } from '../../platform/platform';
import type { ManualPin as MapPin, MapPoint, SelectionTarget, Stroke as MapStroke } from '../../map/mapTypes';
import { playPinTypeSound, type SoundHolders } from '../../sounds/sounds';
import { visibleSharedTasks } from '../../tasks/taskRecords';
import { createRoomRequest, fetchInvitePreview, fetchRoomPreview, RoomRequestError } from '../protocol';
import { RoomClient, type RoomClientEnvironment, type RoomConnectionStatus } from '../roomClient';
import {
  clearForReconnect,
  clearPendingStructures,
  emptyPendingBook,
  pinCreateSent,
  pinDeleteSent,
  reconcileRoomState,
  roomPinsInForce,
  roomStrokesInForce,
  strokeCreateSent,
  strokeDeleteSent,
  undoSent,
  withdrawFailedCreate,
  type PendingBook,
} from '../stateCopy';
import type {
  BlockedMember,
  CreateRoomBody,
  ManualPin,
  RoomAccess,
  RoomErrorPayload,
  RoomMetadata,
  PublicRoomQuery,
  RoomPreview,
  RoomSettingsUpdate,
  RoomState,
  Stroke,
} from '../types';
import {
  createFailedText,
  inviteNotFoundText,
  joinRejectedText,
  kickedText,
  notConnectedText,
  reconnectExpiredText,
  refusalPlace,
  reissueCooldownUntil,
  roomEndedText,
  roomErrorText,
  updateRequiredText,
} from './roomSessionText';

export type JoinSource = 'create' | 'invite' | 'directory';
export type RoomDialogKind = 'create' | 'join' | 'find';

export interface JoinPreviewTarget {
  readonly preview: RoomPreview;
  readonly access: RoomAccess;
  readonly source: JoinSource;
}

export interface RoomProfile {
  readonly displayName: string;
  readonly color: string;
  readonly language: 'ja' | 'en';
}

/** The selection and armed tool the session acts on; the root creates them before the session. */
export interface RoomSessionPick {
  readonly selectionRef: { readonly current: SelectionTarget | null };
  readonly setSelection: (selection: SelectionTarget | null) => void;
  readonly disarmTool: () => void;
}

/** The Room dialogs and menus the session opens and closes. */
export interface RoomSessionDialogsState {
  readonly setRoomDialog: (kind: RoomDialogKind | null) => void;
  readonly setRoomMenuOpen: (open: boolean) => void;
  readonly setRoomSettingsOpen: (open: boolean) => void;
  readonly joinPreview: unknown;
  readonly setJoinPreview: (target: JoinPreviewTarget | null) => void;
}

export interface RoomSessionInput {
  readonly platform: Platform;
  readonly preferences: LocalPreferences;
  readonly updatePreferences: (patch: Partial<Record<keyof LocalPreferences, unknown>>) => void;
  /** Read each time: the latest update check says an update is required. */
  readonly updateRequired: () => boolean;
  readonly memberLabel: string;
  readonly pick: RoomSessionPick;
  readonly dialogs: RoomSessionDialogsState;
  readonly sounds: SoundHolders;
  /** After the user left a Room: the stored data index is read again. */
  readonly onLeft?: () => void;
  /** Tests replace the WebSocket, the clock and the server base. */
  readonly environment?: RoomClientEnvironment;
  readonly baseUrl?: string;
}

const NO_MEMBERS: ReadonlySet<string> = new Set();

function toggled(set: ReadonlySet<string>, id: string): ReadonlySet<string> {
  const next = new Set(set);
  if (!next.delete(id)) next.add(id);
  return next;
}

// Room coordinates may lack a height; the map draws in the plane, so a missing one is 0.
const mapCoordinate = (point: { x: number; y: number; z?: number; floorId?: string }) =>
  ({ ...point, z: point.z ?? 0 }) as MapPoint;
const pinForMap = (pin: ManualPin): MapPin => ({ ...pin, coordinate: mapCoordinate(pin.coordinate) });
const strokeForMap = (stroke: Stroke): MapStroke => ({ ...stroke, points: stroke.points.map(mapCoordinate) });

function withFloor(point: MapPoint, floorId: string): MapPoint {
  const { x, y, z } = point;
  return floorId === '' ? { x, y, z } : { x, y, z, floorId };
}

export function useRoomSession(input: RoomSessionInput) {
  const latest = useRef(input);
  latest.current = input;
  // Every handler reads the latest inputs; the selection through its own ref, which follows at once.
  const h = useCallback(() => {
    const { pick, dialogs, sounds } = latest.current;
    return {
      get selection() {
        return pick.selectionRef.current;
      },
      setSelection: pick.setSelection,
      disarmTool: pick.disarmTool,
      setRoomDialog: dialogs.setRoomDialog,
      setRoomMenuOpen: dialogs.setRoomMenuOpen,
      setRoomSettingsOpen: dialogs.setRoomSettingsOpen,
      joinPreview: dialogs.joinPreview as JoinPreviewTarget | null,
      setJoinPreview: dialogs.setJoinPreview,
      playPinSound: (pinType: string) => playPinTypeSound(pinType, sounds),
    };
  }, []);
  const language = input.preferences.language;

  const clientRef = useRef<RoomClient | null>(null);
  const [roomState, setRoomState] = useState<RoomState | null>(null);
  // How the shown state arrived: the first one after every join acceptance is "initial".
  const [roomStateKind, setRoomStateKind] = useState<'initial' | 'update'>('initial');
  const [roomDataIndex, setRoomDataIndex] = useState<DataIndex | null>(null);
  const [memberId, setMemberId] = useState<string | null>(null);
  const [status, setStatus] = useState<RoomConnectionStatus>('closed');
  const [roomError, setRoomError] = useState('');
  // Shown on screen until the player leaves or joins again: a kick, an ended Room, a lost connection.
  const [sessionNotice, setSessionNotice] = useState('');
  // A refused or unsendable operation on the map, shown there until the next one is sent.
  const [operationNotice, setOperationNotice] = useState('');
  // The last refused chat message: the chat puts it back into the field with the reason.
  const [chatRefusal, setChatRefusal] = useState<{ readonly clientOpId: string; readonly message: string } | null>(null);
  const [blockedMembers, setBlockedMembers] = useState<readonly BlockedMember[]>([]);
  const [inviteReissueCooldownUntil, setCooldownUntil] = useState(0);
  const [inviteReissuePending, setReissuePending] = useState(false);
  const [book, setBookState] = useState<PendingBook>(emptyPendingBook);
  // Shared task ids that arrived with the last update; the root flashes their markers.
  const [arrivedSharedTaskIds, setArrivedSharedTaskIds] = useState<readonly string[]>([]);
  // Presentation choices about other members, on this device only.
  const [hiddenTaskMemberIds, setHiddenTaskMemberIds] = useState<ReadonlySet<string>>(NO_MEMBERS);
  const [mutedMemberIds, setMutedMemberIds] = useState<ReadonlySet<string>>(NO_MEMBERS);
  const [selectedTaskMemberId, setSelectedTaskMemberId] = useState<string | null>(null);
  // The committed directory query outlives the find dialog, so a refused join reopens it as it was.
  const [directoryQuery, setDirectoryQuery] = useState<PublicRoomQuery | null>(null);
  const [directoryRefreshVersion, setDirectoryRefreshVersion] = useState(0);
  const bookRef = useRef(book);
  const stateRef = useRef(roomState);
  stateRef.current = roomState;
  const memberIdRef = useRef(memberId);
  memberIdRef.current = memberId;
  const refs = useRef({
    joinSource: 'create' as JoinSource,
    privateTransitionPending: false,
    reissueRetrying: false,
    lastInviteCode: null as string | null,
    inviteCodeAtReissue: null as string | null,
    sessionId: '',
  });

  const ripples = useRipples();
  const { ripple, clear: clearRipples } = ripples;

  const setBook = useCallback((next: PendingBook) => {
    bookRef.current = next;
    setBookState(next);
  }, []);

  const blockIfUpdateRequired = useCallback(() => {
    if (!latest.current.updateRequired()) return false;
    setRoomError(updateRequiredText(latest.current.preferences.language));
    return true;
  }, []);

  /** What a kick, a rejection and a leave share: the session is gone at once. */
  const dropSession = useCallback(() => {
    clientRef.current = null;
    setRoomState(null);
    setRoomDataIndex(null);
    setMemberId(null);
    setStatus('closed');
    setBlockedMembers([]);
    h().setRoomSettingsOpen(false);
    h().setSelection(null);
    h().disarmTool();
  }, []);

  const connectRoom = useCallback(
    (roomId: string, metadata: RoomMetadata | RoomPreview, access: RoomAccess, source: JoinSource, profile?: RoomProfile) => {
      if (blockIfUpdateRequired()) return;
      const now = latest.current;
      Object.assign(refs.current, {
        joinSource: source,
        privateTransitionPending: false,
        reissueRetrying: false,
        lastInviteCode: null,
        inviteCodeAtReissue: null,
        sessionId: `session-${crypto.randomUUID()}`,
      });
      setCooldownUntil(0);
      setReissuePending(false);
      setRoomDataIndex(dataIndexForRevision(currentDataIndex(), metadata));
      clientRef.current?.stop();
      setBook(emptyPendingBook());
      setRoomError('');
      setSessionNotice('');
      setOperationNotice('');
      const prefs = now.preferences;
      let client: RoomClient | null = null;
      const current = () => client !== null && clientRef.current === client;
      client = new RoomClient(
        {
          roomId,
          access,
          clientId: prefs.clientId,
          sessionId: refs.current.sessionId,
          displayName: profile?.displayName ?? prefs.displayName,
          color: profile?.color ?? prefs.color,
          language: profile?.language ?? prefs.language,
          mode: metadata.mode,
          platform: now.platform === 'desktop' ? 'desktop' : 'browser',
        },
        {
          canConnect: () => !latest.current.updateRequired(),
          onState: (state, kind) => {
            if (!current()) return;
            receiveState(state, kind);
          },
          onMemberId: (id) => {
            if (current()) setMemberId(id);
          },
          onStatus: (next) => {
            if (!current()) return;
            setStatus(next);
            if (next !== 'reconnecting') return;
            setReissuePending(false);
            const cleared = clearForReconnect(bookRef.current);
            setBook(cleared.book);
            const selected = h().selection;
            if (
              (selected?.kind === 'manual-pin' && cleared.ownCreatedPinIds.has(selected.id)) ||
              (selected?.kind === 'stroke' && cleared.pendingStrokeIds.has(selected.id))
            ) {
              h().setSelection(null);
            }
          },
          onKicked: () => {
            if (!current()) return;
            dropSession();
            setRoomError(kickedText(latest.current.preferences.language));
            setSessionNotice(kickedText(latest.current.preferences.language));
            setOperationNotice('');
            setBook(clearPendingStructures(bookRef.current));
          },
          onJoinRejected: (payload) => {
            if (!current()) return;
            dropSession();
            setRoomError(joinRejectedText(payload, latest.current.preferences.language));
            if (refs.current.joinSource === 'directory') setDirectoryRefreshVersion((n) => n + 1);
            h().setRoomDialog(refs.current.joinSource === 'directory' ? 'find' : 'join');
            setBook(clearPendingStructures(bookRef.current));
          },
          onError: (message, payload) => {
            if (!current()) return;
            handleError(message, payload);
          },
          onEnded: (reason) => {
            if (!current()) return;
            const language = latest.current.preferences.language;
            setSessionNotice(reason === 'room-ended' ? roomEndedText(language) : reconnectExpiredText(language));
          },
          onBlocklist: (members) => {
            if (current()) setBlockedMembers(members);
          },
        },
        now.baseUrl,
        now.environment,
      );
      clientRef.current = client;
      h().setRoomDialog(null);
      h().setRoomMenuOpen(false);
      client.connect();
    },
    // receiveState and handleError read only refs and stable setters.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [blockIfUpdateRequired, dropSession, setBook],
  );

  function receiveState(state: RoomState, kind: 'initial' | 'update') {
    const r = refs.current;
    const invite = state.metadata.inviteCode;
    if (r.inviteCodeAtReissue !== null && invite !== r.inviteCodeAtReissue) {
      // A reissued code arrived: the next reissue waits a minute.
      r.inviteCodeAtReissue = null;
      setReissuePending(false);
      setCooldownUntil(Date.now() + 60_000);
      if (r.reissueRetrying) setRoomError('');
      r.reissueRetrying = false;
    }
    if (r.privateTransitionPending && !state.metadata.isPublic) {
      r.privateTransitionPending = false;
      setRoomError('');
      h().setRoomSettingsOpen(false);
    }
    r.lastInviteCode = invite;
    if (kind === 'initial') setRoomDataIndex(dataIndexForRevision(currentDataIndex(), state.metadata));
    const result = reconcileRoomState(bookRef.current, state, kind);
    if (result.mapChanged) {
      h().setSelection(null);
      clearRipples();
    } else {
      for (const arrived of result.arrivedPins) {
        ripple(arrived.pinId);
        h().playPinSound(arrived.type);
      }
    }
    if (result.newSharedTaskIds.length > 0) setArrivedSharedTaskIds(result.newSharedTaskIds);
    setBook(result.book);
    setRoomStateKind(kind);
    setRoomState(state);
  }

  function handleError(message: string, payload: RoomErrorPayload | undefined) {
    const r = refs.current;
    if (payload?.clientOpId?.startsWith('invite-reissue-')) setReissuePending(false);
    switch (payload?.code) {
      case 'PRIVATE_TRANSITION_PENDING':
        r.privateTransitionPending = true;
        break;
      case 'ROOM_UPDATE_CANCELLED':
        r.privateTransitionPending = false;
        break;
      case 'INVITE_REISSUE_RETRYING':
      case 'INVITE_REISSUE_PENDING':
        r.reissueRetrying = true;
        break;
      case 'INVITE_REISSUE_COOLDOWN':
        r.inviteCodeAtReissue = null;
        setCooldownUntil(reissueCooldownUntil(Date.now(), payload.retryAfterMs));
        break;
      default:
        break;
    }
    const text = roomErrorText(message, payload, latest.current.preferences.language);
    const place = refusalPlace(payload?.clientOpId);
    if (place === 'chat') setChatRefusal({ clientOpId: payload!.clientOpId!, message: text });
    else if (place === 'map') setOperationNotice(text);
    else setRoomError(text);
    const withdrawn = withdrawFailedCreate(bookRef.current, payload?.clientOpId);
    if (withdrawn.book !== bookRef.current) {
      setBook(withdrawn.book);
      const selected = h().selection;
      if (selected && (selected.id === withdrawn.pinId || selected.id === withdrawn.strokeId)) h().setSelection(null);
    }
  }

  const createRoom = useCallback(
    async (body: CreateRoomBody) => {
      if (blockIfUpdateRequired()) return;
      setRoomError('');
      try {
        const response = await createRoomRequest(body, latest.current.baseUrl);
        connectRoom(response.metadata.roomId, response.metadata, { kind: 'invite', inviteCode: response.inviteCode }, 'create');
      } catch (error) {
        setRoomError(error instanceof Error && error.message !== '' ? error.message : createFailedText);
      }
    },
    [blockIfUpdateRequired, connectRoom],
  );

  const joinByInvite = useCallback(
    async (text: string) => {
      if (text.trim() === '' || blockIfUpdateRequired()) return;
      setRoomError('');
      try {
        const response = await fetchInvitePreview(text, latest.current.baseUrl);
        if (latest.current.platform === 'desktop') {
          connectRoom(response.preview.roomId, response.preview, response.access, 'invite');
        } else {
          h().setJoinPreview({ preview: response.preview, access: response.access, source: 'invite' });
          h().setRoomDialog(null);
        }
      } catch (error) {
        setRoomError(error instanceof Error && error.message !== '' ? error.message : inviteNotFoundText);
      }
    },
    [blockIfUpdateRequired, connectRoom],
  );

  const joinFromDirectory = useCallback(
    async (roomId: string) => {
      if (blockIfUpdateRequired()) return;
      setRoomError('');
      try {
        const response = await fetchRoomPreview(roomId, latest.current.baseUrl);
        if (latest.current.platform === 'desktop') {
          connectRoom(response.preview.roomId, response.preview, response.access, 'directory');
        } else {
          h().setJoinPreview({ preview: response.preview, access: response.access, source: 'directory' });
          h().setRoomDialog(null);
        }
      } catch (error) {
        const ja = latest.current.preferences.language === 'ja';
        setRoomError(
          error instanceof RoomRequestError && error.code === 'ROOM_PRIVATE'
            ? ja
              ? 'Roomは非公開になりました'
              : 'The Room is now private'
            : error instanceof Error && error.message !== ''
              ? error.message
              : ja
                ? '公開Roomを取得できませんでした'
                : 'Could not load public Rooms',
        );
        setDirectoryRefreshVersion((n) => n + 1);
        h().setRoomDialog('find');
      }
    },
    [blockIfUpdateRequired, connectRoom],
  );

  const joinPreviewedRoom = useCallback(
    (profile: RoomProfile) => {
      const target = h().joinPreview;
      if (target === null || !isValidDisplayName(profile.displayName)) return;
      const chosen = { displayName: profile.displayName.trim(), color: profile.color, language: profile.language };
      latest.current.updatePreferences(chosen);
      connectRoom(target.preview.roomId, target.preview, target.access, target.source, chosen);
      h().setJoinPreview(null);
    },
    [connectRoom],
  );

  const closeJoinPreview = useCallback(() => {
    const target = h().joinPreview;
    h().setJoinPreview(null);
    if (target?.source === 'directory') h().setRoomDialog('find');
  }, []);

  const leaveRoom = useCallback(() => {
    clientRef.current?.stop();
    dropSession();
    clearRipples();
    setBook(emptyPendingBook());
    setRoomError('');
    setSessionNotice('');
    setOperationNotice('');
    latest.current.onLeft?.();
  }, [dropSession, setBook, clearRipples]);

  // The client goes with the page.
  useEffect(() => () => clientRef.current?.stop(), []);

  // Room branch of the object operations.
  const ownOwner = useCallback(() => {
    const state = stateRef.current;
    const id = memberIdRef.current;
    const member = state?.members.find((m) => m.memberId === id);
    const prefs = latest.current.preferences;
    return {
      ...(id !== null ? { ownerMemberId: id } : {}),
      ownerDisplayName: member?.displayName ?? prefs.displayName,
      ownerColor: member?.color ?? prefs.color,
    };
  }, []);

  const notConnected = useCallback(() => {
    setOperationNotice(notConnectedText(latest.current.preferences.language));
    h().disarmTool();
  }, []);
  // An operation the socket took: an earlier refusal is no longer news.
  const sent = useCallback(() => setOperationNotice(''), []);

  const placePin = useCallback(
    (point: MapPoint, type: string, floorId: string) => {
      const state = stateRef.current;
      const client = clientRef.current;
      if (state === null || client === null) return notConnected();
      const pin: ManualPin = {
        pinId: newLocalId('room-pin'),
        mapId: state.metadata.mapId,
        type,
        coordinate: withFloor(point, floorId),
        memo: '',
        createdAt: new Date().toISOString(),
        ...ownOwner(),
      };
      const opId = client.createPin(pin);
      if (opId === null) return notConnected();
      sent();
      setBook(pinCreateSent(bookRef.current, pin, opId));
      ripple(pin.pinId);
      h().playPinSound(type);
      h().setSelection({ kind: 'manual-pin', id: pin.pinId });
      h().disarmTool();
    },
    [notConnected, sent, ownOwner, setBook, ripple],
  );

  const drawStroke = useCallback(
    (points: readonly MapPoint[], floor: string) => {
      if (points.length < 2) return;
      const state = stateRef.current;
      const client = clientRef.current;
      if (state === null || client === null) return notConnected();
      const stroke: Stroke = {
        strokeId: newLocalId('room-stroke'),
        mapId: state.metadata.mapId,
        points: points.map((point) => withFloor(point, floor)),
        createdAt: new Date().toISOString(),
        ...ownOwner(),
      };
      const opId = client.createStroke(stroke);
      if (opId === null) return notConnected();
      sent();
      setBook(strokeCreateSent(bookRef.current, stroke, opId));
      h().setSelection({ kind: 'stroke', id: stroke.strokeId });
    },
    [notConnected, sent, ownOwner, setBook],
  );

  const removePin = useCallback(
    (pinId: string) => {
      const client = clientRef.current;
      let delivered = false;
      if (client !== null) {
        if (bookRef.current.pendingRoomPins.some((pin) => pin.pinId === pinId)) {
          setBook(pinDeleteSent(bookRef.current, pinId));
          delivered = client.deletePin(pinId, 'own', newLocalId('pending-pin-delete'));
        } else {
          delivered = client.deletePin(pinId, 'any');
        }
      }
      if (delivered) sent();
      else setOperationNotice(notConnectedText(latest.current.preferences.language));
      const selected = h().selection;
      if (selected?.kind === 'manual-pin' && selected.id === pinId) h().setSelection(null);
      h().disarmTool();
    },
    [setBook, sent],
  );

  const removeStroke = useCallback(
    (strokeId: string) => {
      const client = clientRef.current;
      let delivered = false;
      if (client !== null) {
        if (bookRef.current.pendingRoomStrokes.some((stroke) => stroke.strokeId === strokeId)) {
          setBook(strokeDeleteSent(bookRef.current, strokeId));
          delivered = client.deleteStroke(strokeId, 'own', newLocalId('pending-stroke-delete'));
        } else {
          delivered = client.deleteStroke(strokeId, 'any');
        }
      }
      if (delivered) sent();
      else setOperationNotice(notConnectedText(latest.current.preferences.language));
      const selected = h().selection;
      if (selected?.kind === 'stroke' && selected.id === strokeId) h().setSelection(null);
      h().disarmTool();
    },
    [setBook, sent],
  );

  const deleteSelection = useCallback(() => {
    const selected = h().selection;
    if (selected?.kind === 'manual-pin') removePin(selected.id);
    else if (selected?.kind === 'stroke') removeStroke(selected.id);
  }, [h, removePin, removeStroke]);

  const undoLastOperation = useCallback(() => {
    setBook(undoSent(bookRef.current));
    clientRef.current?.undoManualOperation();
    h().setSelection(null);
    h().disarmTool();
  }, [setBook]);

  const clearOwnObjects = useCallback(() => {
    const state = stateRef.current;
    const client = clientRef.current;
    if (state === null || client === null) return;
    const mapId = state.metadata.mapId;
    const own = memberIdRef.current;
    const opId = newLocalId('clear-own');
    let next = bookRef.current;
    const pinIds = [
      ...state.manualPins.filter((pin) => pin.ownerMemberId === own && pin.mapId === mapId).map((pin) => pin.pinId),
      ...next.pendingRoomPins.filter((pin) => pin.mapId === mapId).map((pin) => pin.pinId),
    ];
    const strokeIds = [
      ...state.strokes.filter((stroke) => stroke.ownerMemberId === own && stroke.mapId === mapId).map((stroke) => stroke.strokeId),
      ...next.pendingRoomStrokes.filter((stroke) => stroke.mapId === mapId).map((stroke) => stroke.strokeId),
    ];
    for (const id of new Set(pinIds)) {
      next = pinDeleteSent(next, id);
      client.deletePin(id, 'own', opId);
    }
    for (const id of new Set(strokeIds)) {
      next = strokeDeleteSent(next, id);
      client.deleteStroke(id, 'own', opId);
    }
    setBook({ ...next, lastOwnOperation: null });
    h().setSelection(null);
    h().disarmTool();
  }, [setBook]);

  const deleteInRange = useCallback(
    (a: MapPoint, b: MapPoint) => {
      const state = stateRef.current;
      const client = clientRef.current;
      if (state === null || client === null) return;
      const mapId = state.metadata.mapId;
      const inside = (p: { x: number; y: number }) =>
        p.x >= Math.min(a.x, b.x) && p.x <= Math.max(a.x, b.x) && p.y >= Math.min(a.y, b.y) && p.y <= Math.max(a.y, b.y);
      const opId = newLocalId('range-delete');
      let next = bookRef.current;
      let delivered = true;
      const pins = roomPinsInForce(state, next.pendingRoomPins, { memberLabel: '', ownColor: '' });
      for (const pin of pins.filter((p) => p.mapId === mapId && inside(p.coordinate))) {
        if (next.pendingRoomPins.some((p) => p.pinId === pin.pinId)) next = pinDeleteSent(next, pin.pinId);
        delivered = client.deletePin(pin.pinId, 'any', opId) && delivered;
      }
      const strokes = roomStrokesInForce(state, next.pendingRoomStrokes, { memberLabel: '', ownColor: '' });
      for (const stroke of strokes.filter((s) => s.mapId === mapId && s.points.some(inside))) {
        if (next.pendingRoomStrokes.some((s) => s.strokeId === stroke.strokeId)) next = strokeDeleteSent(next, stroke.strokeId);
        delivered = client.deleteStroke(stroke.strokeId, 'any', opId) && delivered;
      }
      if (delivered) sent();
      else setOperationNotice(notConnectedText(latest.current.preferences.language));
      setBook(next);
      h().setSelection(null);
      h().disarmTool();
    },
    [setBook, sent],
  );

  const saveRoomSettings = useCallback(
    (settings: Required<RoomSettingsUpdate>) => {
      const state = stateRef.current;
      const client = clientRef.current;
      if (state === null || client === null) return;
      if (state.metadata.isPublic && !settings.isPublic) {
        // The dialog stays open until a state shows the Room private.
        refs.current.privateTransitionPending = true;
        setRoomError(
          latest.current.preferences.language === 'ja'
            ? '公開一覧からの削除を確認中です。完了までは公開Roomのままです。'
            : 'Waiting for Directory removal; the Room is still Public.',
        );
      } else {
        setRoomError('');
        h().setRoomSettingsOpen(false);
      }
      client.updateRoom(settings);
    },
    [h],
  );

  const requestInviteReissue = useCallback(() => {
    const state = stateRef.current;
    const client = clientRef.current;
    if (state === null || client === null || inviteReissuePending || Date.now() < inviteReissueCooldownUntil) return;
    if (!client.reissueInvite()) return;
    refs.current.inviteCodeAtReissue = state.metadata.inviteCode;
    setReissuePending(true);
  }, [inviteReissuePending, inviteReissueCooldownUntil]);

  const clearBlockedMembers = useCallback(() => setBlockedMembers([]), []);

  const fallback = useMemo(
    () => ({ memberLabel: input.memberLabel, ownColor: input.preferences.color }),
    [input.memberLabel, input.preferences.color],
  );
  const pins = useMemo(
    () => (roomState === null ? [] : roomPinsInForce(roomState, book.pendingRoomPins, fallback)),
    [roomState, book.pendingRoomPins, fallback],
  );
  const strokes = useMemo(
    () => (roomState === null ? [] : roomStrokesInForce(roomState, book.pendingRoomStrokes, fallback)),
    [roomState, book.pendingRoomStrokes, fallback],
  );
  const roomMapId = roomState?.metadata.mapId;
  const pinsOnMap = useMemo(() => pins.filter((pin) => pin.mapId === roomMapId).map(pinForMap), [pins, roomMapId]);
  const strokesOnMap = useMemo(() => strokes.filter((s) => s.mapId === roomMapId).map(strokeForMap), [strokes, roomMapId]);

  const selectedIn = useCallback(
    (selection: SelectionTarget | null) => ({
      pin: selection?.kind === 'manual-pin' ? (pinsOnMap.find((p) => p.pinId === selection.id) ?? null) : null,
      stroke: selection?.kind === 'stroke' ? (strokesOnMap.find((s) => s.strokeId === selection.id) ?? null) : null,
    }),
    [pinsOnMap, strokesOnMap],
  );
  const hasOwnObjects =
    book.pendingRoomPins.length > 0 ||
    book.pendingRoomStrokes.length > 0 ||
    pinsOnMap.some((p) => p.ownerMemberId !== undefined && p.ownerMemberId === memberId) ||
    strokesOnMap.some((s) => s.ownerMemberId !== undefined && s.ownerMemberId === memberId);

  /** Only the owner edits a memo; the shown memo changes with the next state. */
  const updatePinMemo = useCallback(
    (text: string) => {
      const selected = h().selection;
      const state = stateRef.current;
      if (selected?.kind !== 'manual-pin' || state === null) return;
      const owner =
        state.manualPins.find((p) => p.pinId === selected.id)?.ownerMemberId ??
        bookRef.current.pendingRoomPins.find((p) => p.pinId === selected.id)?.ownerMemberId;
      if (owner === undefined || owner !== memberIdRef.current) return;
      clientRef.current?.updatePin({ pinId: selected.id, memo: text });
    },
    [h],
  );

  const ownMember = roomState?.members.find((m) => m.memberId === memberId);
  const isLeader = ownMember?.isLeader === true;

  // Hidden tasks start over with each Room and own member id; a picked member who left is dropped.
  const roomId = roomState?.metadata.roomId ?? null;
  useEffect(() => setHiddenTaskMemberIds(NO_MEMBERS), [roomId, memberId]);
  const members = roomState?.members;
  useEffect(() => {
    if (selectedTaskMemberId !== null && !members?.some((m) => m.memberId === selectedTaskMemberId)) setSelectedTaskMemberId(null);
  }, [members, selectedTaskMemberId]);

  const hiddenRef = useRef(hiddenTaskMemberIds);
  hiddenRef.current = hiddenTaskMemberIds;
  const toggleMemberTasks = useCallback((id: string) => {
    const state = stateRef.current;
    if (state === null || id === memberIdRef.current || !state.members.some((m) => m.memberId === id)) return;
    const next = toggled(hiddenRef.current, id);
    hiddenRef.current = next;
    setHiddenTaskMemberIds(next);
    const selected = h().selection;
    if (selected?.kind === 'task' && !visibleSharedTasks(state.sharedTasks, next, memberIdRef.current ?? '').some((task) => task.taskId === selected.id)) {
      h().setSelection(null);
    }
  }, [h]);
  /** The leader empties the Room's pins and strokes. */
  const resetRoomObjects = useCallback(() => {
    clientRef.current?.resetManualObjects();
    h().setSelection(null);
    h().disarmTool();
  }, [h]);
  const toggleMemberMute = useCallback((id: string) => setMutedMemberIds((current) => toggled(current, id)), []);
  /** A row click picks the member whose tasks the map highlights, or drops the pick. */
  const selectTaskMember = useCallback((id: string | null) => {
    h().disarmTool();
    setSelectedTaskMemberId((current) => (id === null || current === id ? null : id));
  }, [h]);

  return {
    client: clientRef,
    roomState,
    roomStateKind,
    roomDataIndex,
    memberId,
    isLeader,
    /** The own member's colour in a Room, else null. */
    ownMemberColor: ownMember?.color ?? null,
    status,
    roomError,
    setRoomError,
    sessionNotice,
    operationNotice,
    chatRefusal,
    blockedMembers,
    clearBlockedMembers,
    saveRoomSettings,
    requestInviteReissue,
    inviteReissueCooldownUntil,
    inviteReissuePending,
    connectRoom,
    createRoom,
    joinByInvite,
    joinFromDirectory,
    directoryQuery,
    setDirectoryQuery,
    directoryRefreshVersion,
    baseUrl: input.baseUrl,
    joinPreviewedRoom,
    closeJoinPreview,
    leaveRoom,
    placePin,
    drawStroke,
    removePin,
    removeStroke,
    deleteSelection,
    undoLastOperation,
    clearOwnObjects,
    deleteInRange,
    pins,
    strokes,
    pinsOnMap,
    strokesOnMap,
    selectedIn,
    hasOwnObjects,
    ripplePinIds: ripples.ids,
    updatePinMemo,
    language,
    arrivedSharedTaskIds,
    hiddenTaskMemberIds,
    toggleMemberTasks,
    mutedMemberIds,
    toggleMemberMute,
    selectedTaskMemberId,
    selectTaskMember,
    resetRoomObjects,
  };
}

export type RoomSession = ReturnType<typeof useRoomSession>;

/**
 * A browser page opened with ?room=CODE joins once setup is out of the way and nothing else is pending. It also
 * waits for the update check at start, so that a required update refuses the invite before any Room request.
 */
export function useRoomInviteFromAddress(
  platform: Platform,
  setupShown: boolean,
  inRoom: boolean,
  previewPending: boolean,
  joinByInvite: (text: string) => unknown,
  updateCheckPending = false,
): void {
  useEffect(() => {
    if (platform !== 'browser' || setupShown || inRoom || previewPending || updateCheckPending) return;
    const url = new URL(window.location.href);
    const code = url.searchParams.get('room');
    if (code === null) return;
    url.searchParams.delete('room');
    window.history.replaceState(window.history.state, '', `${url.pathname}${url.search}${url.hash}`);
    void joinByInvite(code);
  }, [platform, setupShown, inRoom, previewPending, joinByInvite, updateCheckPending]);
}
