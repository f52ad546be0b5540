import { describe, expect, it } from 'vitest';
import type { DataIndex } from '../../data/types';
import type { SelectionTarget } from '../../map/mapTypes';
import { copyFor } from '../../text/copy';
import { pin, roomState } from '../../test/roomFixtures';
import { pinCreateSent } from '../pendingBook';
import type { RoomErrorPayload } from '../types';
import {
  initialRoomSession,
  reduceRoomSession,
  selectionAfterIntent,
  type RoomSelectionIntent,
  type RoomSessionEvent,
  type RoomSessionState,
  type RoomSessionStep,
} from './roomSessionReducer';

const NOW = 1_000_000;
const en = { language: 'en', now: NOW } as const;
const ja = { language: 'ja', now: NOW } as const;
const index = (name: string) => ({ name }) as unknown as DataIndex;

/** Runs the events in turn from `start` and gives the last step. */
function run(
  events: readonly RoomSessionEvent[],
  start: RoomSessionState = initialRoomSession,
  context = en,
): RoomSessionStep {
  let step: RoomSessionStep = { state: start, intents: [] };
  for (const event of events) step = reduceRoomSession(step.state, event, context);
  return step;
}

const joined = (source: 'create' | 'invite' | 'directory' = 'invite') =>
  run([
    { type: 'connecting', source, dataIndex: index('packaged') },
    { type: 'status', status: 'connected' },
    { type: 'member-id', memberId: 'm1' },
    { type: 'state', state: roomState(), kind: 'initial', dataIndex: index('room') },
  ]).state;

const error = (code: string, extra: Partial<RoomErrorPayload> = {}): RoomSessionEvent => ({
  type: 'error',
  message: `server: ${code}`,
  payload: { message: `server: ${code}`, code, ...extra },
});

describe('Room session reducer: connection', () => {
  it("a new connection forgets the last Room's texts and reissue state and closes the Room dialog and menu", () => {
    const before: RoomSessionState = {
      ...initialRoomSession,
      roomError: 'old',
      sessionNotice: 'You were removed from the Room',
      operationNotice: 'Too many pins',
      inviteReissuePending: true,
      inviteReissueCooldownUntil: NOW + 5_000,
      inviteCodeAtReissue: 'OLD',
      privateTransitionPending: true,
    };
    const step = reduceRoomSession(
      before,
      { type: 'connecting', source: 'directory', dataIndex: index('packaged') },
      en,
    );
    expect(step.state).toMatchObject({
      joinSource: 'directory',
      roomError: '',
      sessionNotice: '',
      operationNotice: '',
      inviteReissuePending: false,
      inviteReissueCooldownUntil: 0,
      inviteCodeAtReissue: null,
      privateTransitionPending: false,
      roomDataIndex: index('packaged'),
    });
    expect(step.intents).toEqual([{ kind: 'room-dialog', dialog: null }, { kind: 'close-room-menu' }]);
  });

  it('an initial state takes the data index of its revisions, an update keeps it', () => {
    const session = joined();
    expect(session).toMatchObject({
      roomStateKind: 'initial',
      roomDataIndex: index('room'),
      memberId: 'm1',
      status: 'connected',
    });
    const updated = reduceRoomSession(session, { type: 'state', state: roomState(), kind: 'update' }, en).state;
    expect(updated).toMatchObject({ roomStateKind: 'update', roomDataIndex: index('room') });
  });

  it('reconnecting drops what was pending and asks to leave a selection on an own unconfirmed object', () => {
    const session = {
      ...joined(),
      inviteReissuePending: true,
      book: pinCreateSent(joined().book, pin('p1'), 'pin-create-1'),
    };
    const step = reduceRoomSession(session, { type: 'status', status: 'reconnecting' }, en);
    expect(step.state.status).toBe('reconnecting');
    expect(step.state.inviteReissuePending).toBe(false);
    expect(step.state.book.pendingRoomPins).toEqual([]);
    expect(step.intents).toEqual([{ kind: 'deselect', pinIds: ['p1'], strokeIds: [] }]);
    // Any other status only says so.
    expect(reduceRoomSession(session, { type: 'status', status: 'connecting' }, en)).toEqual({
      state: { ...session, status: 'connecting' },
      intents: [],
    });
  });

  it.each([
    [
      'a kick',
      { type: 'kicked' } as const,
      'You were removed from the Room',
      'You were removed from the Room',
      'invite',
      [],
    ],
    [
      'a full Room from an invite',
      { type: 'join-rejected', payload: { message: 'full', code: 'ROOM_FULL' } } as const,
      'The Room is full',
      '',
      'invite',
      [{ kind: 'room-dialog', dialog: 'join' }],
    ],
    [
      'a full Room from the directory',
      { type: 'join-rejected', payload: { message: 'full', code: 'ROOM_FULL' } } as const,
      'The Room is full',
      '',
      'directory',
      [{ kind: 'room-dialog', dialog: 'find' }],
    ],
    ['a leave', { type: 'left' } as const, '', '', 'invite', [{ kind: 'clear-ripples' }]],
  ] as const)('%s ends the session at once', (_name, event, roomError, sessionNotice, source, extraIntents) => {
    const session = {
      ...joined(source),
      blockedMembers: [{ blockId: 'b9', displayName: 'Zed', kickedAt: '2026-01-01T00:00:00.000Z' }],
      book: pinCreateSent(joined().book, pin('p1'), 'op'),
    };
    const step = reduceRoomSession(session, event, en);
    expect(step.state).toMatchObject({
      roomState: null,
      roomDataIndex: null,
      memberId: null,
      status: 'closed',
      blockedMembers: [],
      roomError,
      sessionNotice,
    });
    expect(step.state.book.pendingRoomPins).toEqual([]);
    expect(step.intents).toEqual([
      { kind: 'close-settings' },
      { kind: 'clear-selection' },
      { kind: 'disarm-tool' },
      ...extraIntents,
    ]);
    // Only a rejection from the directory lists its Rooms again.
    expect(step.state.directoryRefreshVersion).toBe(source === 'directory' ? 1 : 0);
  });

  it.each([
    ['room-ended', 'en', 'The Room ended'],
    ['reconnect-expired', 'en', 'Room reconnect grace period expired'],
    ['room-ended', 'ja', 'Roomが終了しました'],
  ] as const)('an end by %s in %s is said until the player leaves', (reason, language, text) => {
    const ended = reduceRoomSession(joined(), { type: 'ended', reason }, language === 'ja' ? ja : en).state;
    expect(ended.sessionNotice).toBe(text);
    expect(reduceRoomSession(ended, { type: 'left' }, en).state.sessionNotice).toBe('');
  });
});

describe('Room session reducer: errors', () => {
  it.each([
    [
      'a refused chat message goes back to the chat',
      error('RATE_LIMITED', { clientOpId: 'chat-7' }),
      { chatRefusal: { clientOpId: 'chat-7', message: 'server: RATE_LIMITED' }, roomError: '', operationNotice: '' },
    ],
    [
      'a refused pin delete shows on the map',
      error('NOT_OWNER', { clientOpId: 'pin-delete-3' }),
      { operationNotice: 'server: NOT_OWNER', roomError: '' },
    ],
    [
      'a refused reset shows on the map',
      error('NOT_LEADER', { clientOpId: 'manual-reset-1' }),
      { operationNotice: 'server: NOT_LEADER', roomError: '' },
    ],
    [
      'an error without an operation goes to the Room dialogs',
      error('ROOM_UPDATE_PENDING'),
      { roomError: 'server: ROOM_UPDATE_PENDING', operationNotice: '' },
    ],
    ['a private transition waits', error('PRIVATE_TRANSITION_PENDING'), { privateTransitionPending: true }],
    ['a cancelled update stops waiting', error('ROOM_UPDATE_CANCELLED'), { privateTransitionPending: false }],
    ['a retried reissue is remembered', error('INVITE_REISSUE_RETRYING'), { reissueRetrying: true }],
    [
      'a failed reissue is no longer pending',
      error('X', { clientOpId: 'invite-reissue-2' }),
      { inviteReissuePending: false },
    ],
    [
      'a cooldown answer blocks the reissue as long as it says',
      error('INVITE_REISSUE_COOLDOWN', { retryAfterMs: 5_000 }),
      { inviteReissueCooldownUntil: NOW + 5_000, inviteCodeAtReissue: null },
    ],
    [
      'a cooldown answer waits at most a minute',
      error('INVITE_REISSUE_COOLDOWN', { retryAfterMs: 600_000 }),
      { inviteReissueCooldownUntil: NOW + 60_000 },
    ],
  ] as const)('%s', (_name, event, expected) => {
    const session = {
      ...joined(),
      privateTransitionPending: true,
      inviteReissuePending: true,
      inviteCodeAtReissue: 'INV1',
    };
    const step = reduceRoomSession(session, event, en);
    expect(step.state).toMatchObject(expected);
    expect(step.intents).toEqual([]);
  });

  it("Japanese shows the own text for a known code and the server's otherwise", () => {
    expect(reduceRoomSession(joined(), error('INVITE_REISSUE_COOLDOWN'), ja).state.roomError).toBe(
      '招待は再発行後60秒間、再度発行できません。',
    );
    expect(reduceRoomSession(joined(), error('SOMETHING_NEW'), ja).state.roomError).toBe('server: SOMETHING_NEW');
  });

  it('a refused create withdraws the pending pin and asks to leave a selection on it', () => {
    const session = { ...joined(), book: pinCreateSent(joined().book, pin('p1'), 'pin-create-1') };
    const step = reduceRoomSession(session, error('PIN_LIMIT', { clientOpId: 'pin-create-1' }), en);
    expect(step.state.book.pendingRoomPins).toEqual([]);
    expect(step.state.operationNotice).toBe('server: PIN_LIMIT');
    expect(step.intents).toEqual([{ kind: 'deselect', pinIds: ['p1'], strokeIds: [] }]);
  });
});

describe('Room session reducer: states, settings and reissue', () => {
  it('a reissued code blocks the next reissue for a minute and clears a retry text; the same code changes nothing', () => {
    const sent = run([{ type: 'reissue-sent', inviteCode: 'INV1' }, error('INVITE_REISSUE_RETRYING')], joined()).state;
    expect(sent).toMatchObject({
      inviteReissuePending: true,
      reissueRetrying: true,
      roomError: 'server: INVITE_REISSUE_RETRYING',
    });
    const same = reduceRoomSession(sent, { type: 'state', state: roomState(), kind: 'update' }, en).state;
    expect(same).toMatchObject({ inviteReissuePending: true, inviteCodeAtReissue: 'INV1' });
    const fresh = roomState({ metadata: { ...roomState().metadata, inviteCode: 'INV2' } });
    const arrived = reduceRoomSession(sent, { type: 'state', state: fresh, kind: 'update' }, en).state;
    expect(arrived).toMatchObject({
      inviteReissuePending: false,
      inviteCodeAtReissue: null,
      inviteReissueCooldownUntil: NOW + 60_000,
      roomError: '',
      reissueRetrying: false,
    });
  });

  it('turning a public Room private keeps the settings open until a state shows it private', () => {
    const publicRoom = roomState({ metadata: { ...roomState().metadata, isPublic: true } });
    const session = reduceRoomSession(joined(), { type: 'state', state: publicRoom, kind: 'update' }, en).state;
    const saved = reduceRoomSession(session, { type: 'settings-saved', turnsPrivate: true }, en);
    expect(saved.state.roomError).toBe('Waiting for Directory removal; the Room is still Public.');
    expect(saved.intents).toEqual([]);
    expect(reduceRoomSession(saved.state, { type: 'state', state: publicRoom, kind: 'update' }, en).intents).toEqual(
      [],
    );
    const done = reduceRoomSession(saved.state, { type: 'state', state: roomState(), kind: 'update' }, en);
    expect(done.state).toMatchObject({ roomError: '', privateTransitionPending: false });
    expect(done.intents).toEqual([{ kind: 'close-settings' }]);
    // Any other save closes the dialog at once.
    expect(reduceRoomSession(session, { type: 'settings-saved', turnsPrivate: false }, en).intents).toEqual([
      { kind: 'close-settings' },
    ]);
  });

  it("another member's new pin ripples; a new map drops the selection and the ripples instead", () => {
    const theirs = roomState({ manualPins: [pin('p2', { ownerMemberId: 'm2', type: 'enemy' })] });
    expect(reduceRoomSession(joined(), { type: 'state', state: theirs, kind: 'update' }, en).intents).toEqual([
      { kind: 'pin-arrived', pinId: 'p2', pinType: 'enemy' },
    ]);
    const elsewhere = roomState({
      metadata: { ...roomState().metadata, mapId: 'woods' },
      manualPins: [pin('p3', { mapId: 'woods', ownerMemberId: 'm2' })],
    });
    expect(reduceRoomSession(joined(), { type: 'state', state: elsewhere, kind: 'update' }, en).intents).toEqual([
      { kind: 'clear-selection' },
      { kind: 'clear-ripples' },
    ]);
  });

  it.each([
    ['a create or invite request', false, []],
    ['a directory request', true, [{ kind: 'room-dialog', dialog: 'find' }]],
  ] as const)('a failed %s says why', (_name, reopenFind, intents) => {
    const step = run(
      [{ type: 'request-started' }, { type: 'request-failed', text: 'Room could not be found', reopenFind }],
      { ...initialRoomSession, roomError: 'old' },
    );
    expect(step.state.roomError).toBe('Room could not be found');
    expect(step.state.directoryRefreshVersion).toBe(reopenFind ? 1 : 0);
    expect(step.intents).toEqual(intents);
  });

  it("an operation the socket took clears the map's notice; one it could not take says so", () => {
    const refused = { ...joined(), operationNotice: 'Too many pins' };
    expect(reduceRoomSession(refused, { type: 'operation', delivered: true }, en).state.operationNotice).toBe('');
    expect(reduceRoomSession(refused, { type: 'operation', delivered: false }, ja).state.operationNotice).toBe(
      copyFor('ja').roomNotConnected,
    );
    expect(reduceRoomSession(refused, { type: 'operation', delivered: false }, en).state.operationNotice).toBe(
      'Not connected to a Room.',
    );
  });
});

describe('selection after a selection intent', () => {
  const pinA = { kind: 'manual-pin', id: 'a' } as const;
  const strokeA = { kind: 'stroke', id: 'a' } as const;
  const task = { kind: 'task', id: 'a' } as const;
  const deselectPin = { kind: 'deselect', pinIds: ['a'], strokeIds: [] } as const;
  it.each<[string, SelectionTarget | null, RoomSelectionIntent, SelectionTarget | null]>([
    ['select replaces it', pinA, { kind: 'select', target: strokeA }, strokeA],
    ['clear-selection drops it', task, { kind: 'clear-selection' }, null],
    ['deselect drops a listed pin', pinA, deselectPin, null],
    ['deselect keeps a stroke with a listed pin id', strokeA, deselectPin, strokeA],
    ['deselect drops a listed stroke', strokeA, { kind: 'deselect', pinIds: [], strokeIds: ['a'] }, null],
    ['deselect keeps a task with that id', task, deselectPin, task],
    ['deselect keeps an unlisted pin', { kind: 'manual-pin', id: 'b' }, deselectPin, { kind: 'manual-pin', id: 'b' }],
    ['deselect of nothing is nothing', null, deselectPin, null],
    ['disarm-tool keeps it', pinA, { kind: 'disarm-tool' }, pinA],
  ])('%s', (_name, selection, intent, expected) => {
    expect(selectionAfterIntent(selection, intent)).toEqual(expected);
  });
});
