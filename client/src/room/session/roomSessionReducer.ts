// The Room session as a pure step: what the client, the Room requests and the player's
// choices report goes in as an event; the next state and what the screen must do come out.
// The hook that owns the client carries out the intents; nothing here touches React.
import type { DataIndex } from '../../data/types';
import type { RoomConnectionStatus } from '../roomClient';
import {
  clearForReconnect,
  clearPendingStructures,
  emptyPendingBook,
  reconcileRoomState,
  withdrawFailedCreate,
  type PendingBook,
} from '../pendingBook';
import type { BlockedMember, RoomAccess, RoomErrorPayload, RoomPreview, RoomState } from '../types';
import {
  joinRejectedText,
  kickedText,
  notConnectedText,
  privateTransitionWaitText,
  reconnectExpiredText,
  refusalPlace,
  reissueCooldownUntil,
  roomEndedText,
  roomErrorText,
  updateRequiredText,
} from './roomSessionText';
import type { Language } from '../../preferences/preferences';
import type { SelectionTarget } from '../../map/mapTypes';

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
  readonly language: Language;
}

export interface RoomSessionState {
  readonly status: RoomConnectionStatus;
  readonly roomState: RoomState | null;
  /** How the shown state arrived: the first one after every join acceptance is "initial". */
  readonly roomStateKind: 'initial' | 'update';
  readonly roomDataIndex: DataIndex | null;
  readonly memberId: string | null;
  readonly roomError: string;
  /** Shown until the player leaves or joins again: a kick, an ended Room, a lost connection. */
  readonly sessionNotice: string;
  /** A refused or unsendable operation on the map, shown there until the next one is sent. */
  readonly operationNotice: string;
  /** The last refused chat message: the chat puts it back into the field with the reason. */
  readonly chatRefusal: { readonly clientOpId: string; readonly message: string } | null;
  readonly blockedMembers: readonly BlockedMember[];
  readonly inviteReissueCooldownUntil: number;
  readonly inviteReissuePending: boolean;
  readonly book: PendingBook;
  /** Shared task ids that arrived with the last update; the root flashes their markers. */
  readonly arrivedSharedTaskIds: readonly string[];
  readonly directoryRefreshVersion: number;
  // Bookkeeping the screen never shows.
  readonly joinSource: JoinSource;
  readonly privateTransitionPending: boolean;
  readonly reissueRetrying: boolean;
  readonly inviteCodeAtReissue: string | null;
}

export const initialRoomSession: RoomSessionState = {
  status: 'closed',
  roomState: null,
  roomStateKind: 'initial',
  roomDataIndex: null,
  memberId: null,
  roomError: '',
  sessionNotice: '',
  operationNotice: '',
  chatRefusal: null,
  blockedMembers: [],
  inviteReissueCooldownUntil: 0,
  inviteReissuePending: false,
  book: emptyPendingBook(),
  arrivedSharedTaskIds: [],
  directoryRefreshVersion: 0,
  joinSource: 'create',
  privateTransitionPending: false,
  reissueRetrying: false,
  inviteCodeAtReissue: null,
};

export type RoomSessionEvent =
  // A client for a new Room starts; the data index is the one its revisions name.
  | { readonly type: 'connecting'; readonly source: JoinSource; readonly dataIndex: DataIndex }
  | { readonly type: 'status'; readonly status: RoomConnectionStatus }
  | { readonly type: 'member-id'; readonly memberId: string }
  // A state from the server; an initial one brings the data index of its revisions.
  | {
      readonly type: 'state';
      readonly state: RoomState;
      readonly kind: 'initial' | 'update';
      readonly dataIndex?: DataIndex;
    }
  | { readonly type: 'error'; readonly message: string; readonly payload: RoomErrorPayload | undefined }
  | { readonly type: 'kicked' }
  | { readonly type: 'join-rejected'; readonly payload: RoomErrorPayload }
  | { readonly type: 'ended'; readonly reason: 'room-ended' | 'reconnect-expired' }
  | { readonly type: 'blocklist'; readonly members: readonly BlockedMember[] }
  | { readonly type: 'left' }
  | { readonly type: 'update-required' }
  // A create, invite or directory request starts, fails or brings a preview to confirm.
  | { readonly type: 'request-started' }
  | { readonly type: 'request-failed'; readonly text: string; readonly reopenFind: boolean }
  | { readonly type: 'preview-loaded'; readonly target: JoinPreviewTarget }
  | { readonly type: 'settings-saved'; readonly turnsPrivate: boolean }
  | { readonly type: 'reissue-sent'; readonly inviteCode: string }
  | { readonly type: 'blocked-cleared' }
  | { readonly type: 'room-error'; readonly text: string }
  // An operation on the Room's objects went out (or could not), with the pending book after it.
  | { readonly type: 'operation'; readonly delivered: boolean; readonly book?: PendingBook }
  | { readonly type: 'book'; readonly book: PendingBook };

/** What the Room's dialogs and menus do after a step; they react to these themselves. */
export type RoomDialogIntent =
  | { readonly kind: 'room-dialog'; readonly dialog: RoomDialogKind | null }
  | { readonly kind: 'close-room-menu' }
  | { readonly kind: 'close-settings' }
  | { readonly kind: 'join-preview'; readonly target: JoinPreviewTarget | null };

/** What the selection and the armed tool do after a step or a Room operation; their owner applies these. */
export type RoomSelectionIntent =
  | { readonly kind: 'select'; readonly target: SelectionTarget }
  | { readonly kind: 'clear-selection' }
  /** Drops the selection when it is one of these pins or strokes. */
  | { readonly kind: 'deselect'; readonly pinIds: readonly string[]; readonly strokeIds: readonly string[] }
  | { readonly kind: 'disarm-tool' };

/** The selection after a selection intent; the armed tool's intent leaves it as it is. */
export function selectionAfterIntent(
  selection: SelectionTarget | null,
  intent: RoomSelectionIntent,
): SelectionTarget | null {
  switch (intent.kind) {
    case 'select':
      return intent.target;
    case 'clear-selection':
      return null;
    case 'deselect':
      return (selection?.kind === 'manual-pin' && intent.pinIds.includes(selection.id)) ||
        (selection?.kind === 'stroke' && intent.strokeIds.includes(selection.id))
        ? null
        : selection;
    case 'disarm-tool':
      return selection;
  }
}

/** What the screen does after a step, in order: the dialogs' part, then the workspace's. */
export type RoomSessionIntent =
  | RoomDialogIntent
  | Exclude<RoomSelectionIntent, { readonly kind: 'select' }>
  | { readonly kind: 'clear-ripples' }
  /** Another member's new pin: it ripples with its type's sound. */
  | { readonly kind: 'pin-arrived'; readonly pinId: string; readonly pinType: string };

export interface RoomSessionStep {
  readonly state: RoomSessionState;
  readonly intents: readonly RoomSessionIntent[];
}

export interface RoomSessionContext {
  readonly language: Language;
  readonly now: number;
}

const REISSUE_COOLDOWN_MS = 60_000;

/** What a kick, a rejection and a leave share: the session is gone at once. */
function dropped(state: RoomSessionState): RoomSessionState {
  return { ...state, roomState: null, roomDataIndex: null, memberId: null, status: 'closed', blockedMembers: [] };
}
const droppedIntents: readonly RoomSessionIntent[] = [
  { kind: 'close-settings' },
  { kind: 'clear-selection' },
  { kind: 'disarm-tool' },
];

export function reduceRoomSession(
  state: RoomSessionState,
  event: RoomSessionEvent,
  context: RoomSessionContext,
): RoomSessionStep {
  const { language } = context;
  switch (event.type) {
    case 'connecting':
      return {
        state: {
          ...state,
          joinSource: event.source,
          privateTransitionPending: false,
          reissueRetrying: false,
          inviteCodeAtReissue: null,
          inviteReissueCooldownUntil: 0,
          inviteReissuePending: false,
          roomDataIndex: event.dataIndex,
          book: emptyPendingBook(),
          roomError: '',
          sessionNotice: '',
          operationNotice: '',
        },
        intents: [{ kind: 'room-dialog', dialog: null }, { kind: 'close-room-menu' }],
      };
    case 'status': {
      if (event.status !== 'reconnecting') return { state: { ...state, status: event.status }, intents: [] };
      const cleared = clearForReconnect(state.book);
      return {
        state: { ...state, status: event.status, inviteReissuePending: false, book: cleared.book },
        intents: [
          { kind: 'deselect', pinIds: [...cleared.ownCreatedPinIds], strokeIds: [...cleared.pendingStrokeIds] },
        ],
      };
    }
    case 'member-id':
      return { state: { ...state, memberId: event.memberId }, intents: [] };
    case 'state':
      return receiveState(state, event.state, event.kind, event.dataIndex, context.now);
    case 'error':
      return receiveError(state, event.message, event.payload, context);
    case 'kicked':
      return {
        state: {
          ...dropped(state),
          roomError: kickedText(language),
          sessionNotice: kickedText(language),
          operationNotice: '',
          book: clearPendingStructures(state.book),
        },
        intents: droppedIntents,
      };
    case 'join-rejected': {
      const fromDirectory = state.joinSource === 'directory';
      return {
        state: {
          ...dropped(state),
          roomError: joinRejectedText(event.payload, language),
          directoryRefreshVersion: state.directoryRefreshVersion + (fromDirectory ? 1 : 0),
          book: clearPendingStructures(state.book),
        },
        intents: [...droppedIntents, { kind: 'room-dialog', dialog: fromDirectory ? 'find' : 'join' }],
      };
    }
    case 'ended':
      return {
        state: {
          ...state,
          sessionNotice: event.reason === 'room-ended' ? roomEndedText(language) : reconnectExpiredText(language),
        },
        intents: [],
      };
    case 'blocklist':
      return { state: { ...state, blockedMembers: event.members }, intents: [] };
    case 'blocked-cleared':
      return { state: { ...state, blockedMembers: [] }, intents: [] };
    case 'left':
      return {
        state: { ...dropped(state), book: emptyPendingBook(), roomError: '', sessionNotice: '', operationNotice: '' },
        intents: [...droppedIntents, { kind: 'clear-ripples' }],
      };
    case 'update-required':
      return { state: { ...state, roomError: updateRequiredText(language) }, intents: [] };
    case 'request-started':
      return { state: { ...state, roomError: '' }, intents: [] };
    case 'request-failed':
      if (!event.reopenFind) return { state: { ...state, roomError: event.text }, intents: [] };
      return {
        state: { ...state, roomError: event.text, directoryRefreshVersion: state.directoryRefreshVersion + 1 },
        intents: [{ kind: 'room-dialog', dialog: 'find' }],
      };
    case 'preview-loaded':
      return {
        state,
        intents: [
          { kind: 'join-preview', target: event.target },
          { kind: 'room-dialog', dialog: null },
        ],
      };
    case 'settings-saved':
      // Turning a public Room private waits, dialog open, until a state shows the Room private.
      if (event.turnsPrivate)
        return {
          state: { ...state, privateTransitionPending: true, roomError: privateTransitionWaitText(language) },
          intents: [],
        };
      return { state: { ...state, roomError: '' }, intents: [{ kind: 'close-settings' }] };
    case 'reissue-sent':
      return { state: { ...state, inviteCodeAtReissue: event.inviteCode, inviteReissuePending: true }, intents: [] };
    case 'room-error':
      return { state: { ...state, roomError: event.text }, intents: [] };
    case 'operation':
      // An operation the socket took makes an earlier refusal old news.
      return {
        state: {
          ...state,
          operationNotice: event.delivered ? '' : notConnectedText(language),
          book: event.book ?? state.book,
        },
        intents: [],
      };
    case 'book':
      return { state: { ...state, book: event.book }, intents: [] };
  }
}

function receiveState(
  session: RoomSessionState,
  state: RoomState,
  kind: 'initial' | 'update',
  dataIndex: DataIndex | undefined,
  now: number,
): RoomSessionStep {
  let next = session;
  const intents: RoomSessionIntent[] = [];
  const invite = state.metadata.inviteCode;
  if (next.inviteCodeAtReissue !== null && invite !== next.inviteCodeAtReissue) {
    // A reissued code arrived: the next reissue waits a minute.
    next = {
      ...next,
      inviteCodeAtReissue: null,
      inviteReissuePending: false,
      inviteReissueCooldownUntil: now + REISSUE_COOLDOWN_MS,
      roomError: next.reissueRetrying ? '' : next.roomError,
      reissueRetrying: false,
    };
  }
  if (next.privateTransitionPending && !state.metadata.isPublic) {
    next = { ...next, privateTransitionPending: false, roomError: '' };
    intents.push({ kind: 'close-settings' });
  }
  if (kind === 'initial' && dataIndex !== undefined) next = { ...next, roomDataIndex: dataIndex };
  const result = reconcileRoomState(next.book, state, kind);
  if (result.mapChanged) intents.push({ kind: 'clear-selection' }, { kind: 'clear-ripples' });
  else
    for (const arrived of result.arrivedPins)
      intents.push({ kind: 'pin-arrived', pinId: arrived.pinId, pinType: arrived.type });
  return {
    state: {
      ...next,
      arrivedSharedTaskIds: result.newSharedTaskIds.length > 0 ? result.newSharedTaskIds : next.arrivedSharedTaskIds,
      book: result.book,
      roomStateKind: kind,
      roomState: state,
    },
    intents,
  };
}

function receiveError(
  session: RoomSessionState,
  message: string,
  payload: RoomErrorPayload | undefined,
  context: RoomSessionContext,
): RoomSessionStep {
  let next = session;
  if (payload?.clientOpId?.startsWith('invite-reissue-')) next = { ...next, inviteReissuePending: false };
  switch (payload?.code) {
    case 'PRIVATE_TRANSITION_PENDING':
      next = { ...next, privateTransitionPending: true };
      break;
    case 'ROOM_UPDATE_CANCELLED':
      next = { ...next, privateTransitionPending: false };
      break;
    case 'INVITE_REISSUE_RETRYING':
    case 'INVITE_REISSUE_PENDING':
      next = { ...next, reissueRetrying: true };
      break;
    case 'INVITE_REISSUE_COOLDOWN':
      next = {
        ...next,
        inviteCodeAtReissue: null,
        inviteReissueCooldownUntil: reissueCooldownUntil(context.now, payload.retryAfterMs),
      };
      break;
    default:
      break;
  }
  const text = roomErrorText(message, payload, context.language);
  const place = refusalPlace(payload?.clientOpId);
  if (place === 'chat') next = { ...next, chatRefusal: { clientOpId: payload!.clientOpId!, message: text } };
  else if (place === 'map') next = { ...next, operationNotice: text };
  else next = { ...next, roomError: text };
  const withdrawn = withdrawFailedCreate(next.book, payload?.clientOpId);
  if (withdrawn.book === next.book) return { state: next, intents: [] };
  return {
    state: { ...next, book: withdrawn.book },
    intents: [
      {
        kind: 'deselect',
        pinIds: withdrawn.pinId === null ? [] : [withdrawn.pinId],
        strokeIds: withdrawn.strokeId === null ? [] : [withdrawn.strokeId],
      },
    ],
  };
}
