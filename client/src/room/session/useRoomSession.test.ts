import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { newSoundQueue } from '../../sounds/sounds';
import { defaultPreferences } from '../../preferences/preferences';
import type { SelectionTarget } from '../../map/mapTypes';
import { pin, roomState } from '../../test/roomFixtures';
import { envelope, FakeClock, FakeSocket } from '../../test/roomTestDoubles';
import { selectionAfterIntent, type RoomDialogIntent, type RoomSelectionIntent } from './roomSessionReducer';
import { useRoomSession } from './useRoomSession';

function setup(options: { updateRequired?: boolean } = {}) {
  const calls = { dialog: [] as (string | null)[], disarmed: 0 };
  let settingsOpen: (open: boolean) => void = () => {};
  let selection: SelectionTarget | null = null;
  const selectionRef = {
    get current() {
      return selection;
    },
  };
  const onSelectionIntent = (intent: RoomSelectionIntent) => {
    if (intent.kind === 'disarm-tool') calls.disarmed += 1;
    else selection = selectionAfterIntent(selection, intent);
  };
  const onDialogIntent = (intent: RoomDialogIntent) => {
    if (intent.kind === 'room-dialog') calls.dialog.push(intent.dialog);
    if (intent.kind === 'close-settings') settingsOpen(false);
  };
  // The pin sound of another member's pin arrives through the sound queue.
  const sounds = {
    preferences: { current: { ...defaultPreferences, seEnabled: true } },
    queue: { current: newSoundQueue() },
    context: { current: null },
  };
  const clock = new FakeClock();
  const { result } = renderHook(() =>
    useRoomSession({
      platform: 'browser',
      preferences: { ...defaultPreferences, language: 'en', displayName: 'Ann' },
      updatePreferences: () => {},
      updateRequired: () => options.updateRequired === true,
      memberLabel: 'Member',
      selectionRef,
      onDialogIntent,
      onSelectionIntent,
      sounds,
      environment: { WebSocket: FakeSocket, clock },
      baseUrl: 'http://127.0.0.1:9000',
    }),
  );
  const connect = () =>
    act(() =>
      result.current.connectRoom('ROOM1', roomState().metadata, { kind: 'invite', inviteCode: 'INV1' }, 'invite'),
    );
  const join = () => {
    connect();
    const socket = FakeSocket.latest();
    act(() => {
      socket.accept();
      socket.deliver(envelope('room.join.accepted', { state: roomState(), memberId: 'm1' }));
    });
    return socket;
  };
  const setSettingsOpen = (spy: (open: boolean) => void) => {
    settingsOpen = spy;
  };
  return { result, calls, clock, connect, join, selection: () => selection, setSettingsOpen, sounds };
}

beforeEach(() => FakeSocket.reset());

describe('Room session', () => {
  it('refuses to connect while an update is required', () => {
    const { result, connect } = setup({ updateRequired: true });
    connect();
    expect(result.current.roomError).toBe('Update the app before connecting to a Room.');
    expect(FakeSocket.instances).toHaveLength(0);
  });

  it('shows an own pin at once and once more only after the state confirms it', () => {
    const { result, join, selection } = setup();
    const socket = join();
    expect(result.current.roomState?.metadata.name).toBe('Night raid');
    expect(result.current.status).toBe('connected');

    act(() => result.current.placePin({ x: 5, y: 6, z: 0 }, 'caution', ''));
    const sent = socket.sentMessages().find((message) => message.type === 'room.pin.create')!;
    const payload = sent.payload as { pinId: string; type: string };
    expect(payload.pinId).toMatch(/^room-pin-/);
    expect(payload.type).toBe('caution');
    expect(result.current.pinsOnMap.map((p) => p.pinId)).toEqual([payload.pinId]);
    expect(selection()).toEqual({ kind: 'manual-pin', id: payload.pinId });

    const confirmed = pin(payload.pinId, { ownerMemberId: 'm1', type: 'caution' });
    act(() => socket.deliver(envelope('room.state', { state: roomState({ manualPins: [confirmed] }) })));
    expect(result.current.pinsOnMap.map((p) => p.pinId)).toEqual([payload.pinId]);
    expect(result.current.pinsOnMap[0].ownerDisplayName).toBe('Ann');
  });

  it('a failed create withdraws the pending pin; a pin placed while the socket is down is not shown', () => {
    const { result, join } = setup();
    const socket = join();
    act(() => result.current.placePin({ x: 5, y: 6, z: 0 }, 'pin', ''));
    const create = socket.sentMessages().find((message) => message.type === 'room.pin.create')!;
    act(() =>
      socket.deliver(
        envelope('room.error', { message: 'Too many pins', code: 'PIN_LIMIT', clientOpId: create.clientOpId }),
      ),
    );
    expect(result.current.pinsOnMap).toEqual([]);
    // Said where the player acted, on the map, not in a Room dialog opened later.
    expect(result.current.operationNotice).toBe('Too many pins');
    expect(result.current.roomError).toBe('');

    act(() => socket.drop());
    expect(result.current.status).toBe('reconnecting');
    act(() => result.current.placePin({ x: 1, y: 1, z: 0 }, 'pin', ''));
    expect(result.current.pinsOnMap).toEqual([]);
    expect(result.current.operationNotice).toBe('Not connected to a Room.');
  });

  it('a refused delete is said on the map until the next operation goes out', () => {
    const { result, join } = setup();
    const socket = join();
    act(() => result.current.removePin('someone-elses'));
    const del = socket.sentMessages().find((message) => message.type === 'room.pin.delete')!;
    const refusal = {
      message: 'Only the owner or the leader can delete this pin',
      code: 'FORBIDDEN',
      clientOpId: del.clientOpId,
    };
    act(() => socket.deliver(envelope('room.error', refusal)));
    expect(result.current.operationNotice).toBe('Only the owner or the leader can delete this pin');
    expect(result.current.roomError).toBe('');
    act(() => result.current.placePin({ x: 5, y: 6, z: 0 }, 'pin', ''));
    expect(result.current.operationNotice).toBe('');
  });

  it('a refused chat message is handed to the chat, not to the Room dialogs', () => {
    const { result, join } = setup();
    const socket = join();
    const opId = result.current.client.current!.sendChatOp('ninth');
    act(() =>
      socket.deliver(
        envelope('room.error', {
          message: 'Too many chat messages; wait a moment',
          code: 'CHAT_RATE_LIMITED',
          clientOpId: opId,
          retryAfterMs: 900,
        }),
      ),
    );
    expect(result.current.chatRefusal).toEqual({ clientOpId: opId, message: 'Too many chat messages; wait a moment' });
    expect(result.current.roomError).toBe('');
  });

  it('a rejoin answered ROOM_NOT_FOUND stops retrying and says the Room ended; joining again clears it', () => {
    const { result, join, clock } = setup();
    const socket = join();
    act(() => socket.drop());
    act(() => clock.advance(1_000));
    const retry = FakeSocket.latest();
    expect(retry).not.toBe(socket);
    act(() => {
      retry.accept();
      retry.deliver(
        envelope('room.error', { message: 'The Room does not exist', code: 'ROOM_NOT_FOUND', clientOpId: 'join-1' }),
      );
    });
    expect(result.current.status).toBe('error');
    expect(result.current.sessionNotice).toBe('The Room ended');
    act(() => clock.advance(10_000));
    expect(FakeSocket.instances).toHaveLength(2);
    // The last state stays shown until the player leaves.
    expect(result.current.roomState).not.toBeNull();
    join();
    expect(result.current.sessionNotice).toBe('');
  });

  it('a reconnection that runs out says so until the player leaves', () => {
    const { result, join, clock } = setup();
    const socket = join();
    act(() => socket.drop());
    for (let i = 0; i < 125; i += 1) {
      act(() => {
        clock.advance(1_000);
        FakeSocket.latest().drop();
      });
    }
    expect(result.current.status).toBe('error');
    expect(result.current.sessionNotice).toBe('Room reconnect grace period expired');
    act(() => result.current.leaveRoom());
    expect(result.current.sessionNotice).toBe('');
  });

  it('undo removes the pending pin at once and always asks the server', () => {
    const { result, join } = setup();
    const socket = join();
    act(() => result.current.undoLastOperation());
    act(() => result.current.placePin({ x: 5, y: 6, z: 0 }, 'pin', ''));
    act(() => result.current.undoLastOperation());
    expect(result.current.pinsOnMap).toEqual([]);
    expect(socket.sentTypes().filter((type) => type === 'room.manual.undo')).toHaveLength(2);
  });

  it('a kick ends the session with its text', () => {
    const { result, join } = setup();
    const socket = join();
    act(() => socket.drop(4003));
    expect(result.current.roomState).toBeNull();
    expect(result.current.status).toBe('closed');
    expect(result.current.roomError).toBe('You were removed from the Room');
    expect(result.current.sessionNotice).toBe('You were removed from the Room');
  });

  it('a full Room rejects the join and the join dialog opens again', () => {
    const { result, connect, calls } = setup();
    connect();
    const socket = FakeSocket.latest();
    act(() => {
      socket.accept();
      socket.deliver(envelope('room.error', { message: 'full', code: 'ROOM_FULL' }));
    });
    expect(result.current.roomError).toBe('The Room is full');
    expect(result.current.roomState).toBeNull();
    expect(calls.dialog.at(-1)).toBe('join');
  });

  it.each([
    [500, 1_000],
    [undefined, 60_000],
  ])('a reissue cooldown with retryAfterMs %s blocks for %i ms', (retryAfterMs, wait) => {
    const now = vi.spyOn(Date, 'now').mockReturnValue(1_000_000);
    const { result, join } = setup();
    const socket = join();
    act(() =>
      socket.deliver(envelope('room.error', { message: 'wait', code: 'INVITE_REISSUE_COOLDOWN', retryAfterMs })),
    );
    expect(result.current.inviteReissueCooldownUntil).toBe(1_000_000 + wait);
    now.mockRestore();
  });

  it('leaving sends room.leave and drops the Room state and its objects', () => {
    const { result, join } = setup();
    const socket = join();
    act(() => socket.deliver(envelope('room.state', { state: roomState({ manualPins: [pin('p1')] }) })));
    expect(result.current.pinsOnMap).toHaveLength(1);
    act(() => result.current.leaveRoom());
    expect(socket.sentTypes()).toContain('room.leave');
    expect(result.current.roomState).toBeNull();
    expect(result.current.pinsOnMap).toEqual([]);
    expect(result.current.status).toBe('closed');
  });
});

describe('Room settings through the session', () => {
  it('turning a public Room private keeps the dialog open until a state shows it private', () => {
    const settingsOpen: boolean[] = [];
    const env = setup();
    const socket = env.join();
    act(() =>
      socket.deliver(
        envelope('room.state', { state: roomState({ metadata: { ...roomState().metadata, isPublic: true } }) }),
      ),
    );
    const spy = vi.fn((open: boolean) => settingsOpen.push(open));
    env.setSettingsOpen(spy);
    act(() =>
      env.result.current.saveRoomSettings({
        name: 'Night raid',
        language: 'en',
        maxParticipants: 5,
        mapId: 'customs',
        isPublic: false,
      }),
    );
    expect(env.result.current.roomError).toBe('Waiting for Directory removal; the Room is still Public.');
    expect(socket.sentTypes()).toContain('room.update');
    expect(settingsOpen).toEqual([]);
    act(() => socket.deliver(envelope('room.state', { state: roomState() })));
    expect(env.result.current.roomError).toBe('');
    expect(settingsOpen).toEqual([false]);
  });

  it('a confirmed reissue blocks the next one for a minute', () => {
    const now = vi.spyOn(Date, 'now').mockReturnValue(5_000_000);
    const env = setup();
    const socket = env.join();
    act(() => env.result.current.requestInviteReissue());
    expect(env.result.current.inviteReissuePending).toBe(true);
    act(() =>
      socket.deliver(
        envelope('room.state', { state: roomState({ metadata: { ...roomState().metadata, inviteCode: 'INV2' } }) }),
      ),
    );
    expect(env.result.current.inviteReissuePending).toBe(false);
    expect(env.result.current.inviteReissueCooldownUntil).toBe(5_060_000);
    now.mockRestore();
  });
});

describe('pin arrivals', () => {
  it("an own pin plays its type's sound when placed, as in LOCAL", () => {
    const { result, join, sounds } = setup();
    join();
    expect(sounds.queue.current.timer).toBeNull();
    act(() => result.current.placePin({ x: 5, y: 6, z: 0 }, 'caution', ''));
    expect(sounds.queue.current).toMatchObject({ type: 'warning', timer: expect.anything() });
  });

  it("another member's new pin ripples with its sound; an own confirmed pin stays silent", () => {
    const { result, join, sounds } = setup();
    const socket = join();
    act(() => result.current.placePin({ x: 5, y: 6, z: 0 }, 'pin', ''));
    const own = (
      socket.sentMessages().find((message) => message.type === 'room.pin.create')!.payload as { pinId: string }
    ).pinId;
    const theirs = pin('p-other', { ownerMemberId: 'm2', type: 'enemy' });
    act(() =>
      socket.deliver(
        envelope('room.state', { state: roomState({ manualPins: [pin(own, { ownerMemberId: 'm1' }), theirs] }) }),
      ),
    );
    expect(sounds.queue.current).toMatchObject({ type: 'warning', timer: expect.anything() });
    expect(result.current.ripplePinIds.has('p-other')).toBe(true);
  });
});

describe('what the chat and the tool bar read from the session', () => {
  it('marks the first state after every join acceptance as initial, reconnections included', () => {
    const { result, join, clock } = setup();
    const socket = join();
    expect(result.current.roomStateKind).toBe('initial');
    act(() => socket.deliver(envelope('room.state', { state: roomState({ chat: [] }) })));
    expect(result.current.roomStateKind).toBe('update');
    act(() => socket.drop());
    expect(result.current.status).toBe('reconnecting');
    act(() => clock.advance(1_000));
    const again = FakeSocket.latest();
    expect(again).not.toBe(socket);
    act(() => {
      again.accept();
      again.deliver(envelope('room.join.accepted', { state: roomState(), memberId: 'm1' }));
    });
    expect(result.current.roomStateKind).toBe('initial');
  });

  it('mutes and unmutes on this device only and keeps the set after leaving', () => {
    const { result, join } = setup();
    const socket = join();
    const sentBefore = socket.sentMessages().length;
    act(() => result.current.toggleMemberMute('m2'));
    act(() => result.current.toggleMemberMute('m3'));
    act(() => result.current.toggleMemberMute('m3'));
    expect([...result.current.mutedMemberIds]).toEqual(['m2']);
    expect(socket.sentMessages()).toHaveLength(sentBefore);
    act(() => result.current.leaveRoom());
    expect([...result.current.mutedMemberIds]).toEqual(['m2']);
  });

  it("gives the own member's colour in a Room and none outside", () => {
    const { result, join } = setup();
    expect(result.current.ownMemberColor).toBeNull();
    join();
    expect(result.current.ownMemberColor).toBe('#112233');
  });
});
