import { beforeEach, describe, expect, it, vi } from 'vitest';
import { RoomClient, type RoomClientCallbacks } from './roomClient';
import { envelope, FakeClock, FakeSocket } from '../test/roomTestDoubles';
import { member, roomState } from '../test/roomFixtures';
import type { RoomJoinIntent } from './types';
import type { Language } from '../preferences/preferences';

const intent: RoomJoinIntent = {
  roomId: ' ab12 ',
  access: { kind: 'invite', inviteCode: 'INV1' },
  clientId: 'client-1',
  sessionId: 'session-1',
  displayName: 'Ann',
  color: '#112233',
  language: 'en',
  mode: 'pve',
  platform: 'browser',
};

function setup(overrides: Pick<RoomClientCallbacks, 'canConnect'> = {}, language: Language = 'en') {
  const clock = new FakeClock();
  const statuses: string[] = [];
  const errors: string[] = [];
  const callbacks = {
    onState: vi.fn(),
    onMemberId: vi.fn(),
    onStatus: (status: string) => statuses.push(status),
    onError: vi.fn((message: string) => errors.push(message)),
    onKicked: vi.fn(),
    onJoinRejected: vi.fn(),
    onBlocklist: vi.fn(),
  };
  const client = new RoomClient({ ...intent, language }, { ...callbacks, ...overrides }, 'http://127.0.0.1:9000/', {
    WebSocket: FakeSocket,
    clock,
  });
  return { client, clock, statuses, errors, callbacks };
}

function joined(memberId = 'm1') {
  const env = setup();
  env.client.connect();
  const socket = FakeSocket.latest();
  socket.accept();
  socket.deliver(envelope('room.join.accepted', { state: roomState(), memberId }));
  return { ...env, socket };
}

beforeEach(() => FakeSocket.reset());

describe('opening', () => {
  it('says hello, asks to join and becomes connected on acceptance', () => {
    const { client, statuses, callbacks } = setup();
    client.connect();
    const socket = FakeSocket.latest();
    expect(socket.url).toBe('ws://127.0.0.1:9000/rooms/AB12/ws');
    expect(socket.binaryType).toBe('arraybuffer');
    socket.accept();
    expect(socket.sent[0]).toBe(
      '{"protocolMajor":3,"protocolMinor":2,"message":{"type":"client.hello","payload":{"platform":"browser","language":"en","clientVersion":"0.1.9","features":["state-patches"]}}}',
    );
    const join = socket.sentMessages()[1];
    expect(join.type).toBe('room.join.intent');
    expect(join.payload).toEqual({ ...intent, roomId: 'AB12' });
    expect(join.clientOpId).toMatch(/^join-/);
    socket.deliver(envelope('room.join.accepted', { state: roomState(), memberId: 'm9' }));
    expect(statuses).toEqual(['connecting', 'connecting', 'connected']);
    expect(callbacks.onMemberId).toHaveBeenCalledWith('m9');
    expect(callbacks.onState).toHaveBeenCalledWith(roomState(), 'initial');
    expect(callbacks.onMemberId.mock.invocationCallOrder[0]).toBeLessThan(
      callbacks.onState.mock.invocationCallOrder[0],
    );
    expect(client.currentMemberId).toBe('m9');
  });

  it('refuses to connect while an update is required, before creation and on open', () => {
    const before = setup({ canConnect: () => false }, 'ja');
    before.client.connect();
    expect(FakeSocket.instances).toHaveLength(0);
    expect(before.statuses).toEqual(['error']);
    expect(before.errors).toEqual(['Room接続にはアプリの更新が必要です。']);

    let allowed = true;
    const onOpen = setup({ canConnect: () => allowed });
    onOpen.client.connect();
    allowed = false;
    FakeSocket.latest().accept();
    expect(FakeSocket.latest().closedWith).toEqual({ code: undefined, reason: undefined });
    expect(FakeSocket.latest().sent).toEqual([]);
    expect(onOpen.errors).toEqual(['Update required before Room connection.']);
    onOpen.clock.advance(10_000);
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it('asks canConnect again before each reconnection socket', () => {
    let allowed = true;
    const { client, clock, errors, statuses } = setup({ canConnect: () => allowed });
    client.connect();
    const socket = FakeSocket.latest();
    socket.accept();
    socket.deliver(envelope('room.join.accepted', { state: roomState(), memberId: 'm1' }));
    socket.drop();
    allowed = false;
    clock.advance(1_000);
    expect(FakeSocket.instances).toHaveLength(1);
    expect(statuses.at(-1)).toBe('error');
    expect(errors).toEqual(['Update required before Room connection.']);
    clock.advance(10_000);
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it('fails without a WebSocket implementation', () => {
    const errors: string[] = [];
    const client = new RoomClient(intent, { onState: vi.fn(), onError: (m) => errors.push(m) }, 'http://127.0.0.1:1', {
      WebSocket: null,
    });
    client.connect();
    expect(errors).toEqual(['WebSocket is not available in this environment']);
  });
});

describe('liveness', () => {
  it('pings a silent server after 60 s, closes 10 s later and, never joined, fails', () => {
    const { client, clock, statuses, errors } = setup();
    client.connect();
    const socket = FakeSocket.latest();
    socket.accept();
    clock.advance(55_000);
    expect(socket.sentTypes()).toEqual(['client.hello', 'room.join.intent']);
    clock.advance(5_000);
    expect(socket.sent.at(-1)).toBe(
      '{"protocolMajor":3,"protocolMinor":0,"message":{"type":"protocol.ping","payload":{"sentAt":""}}}',
    );
    clock.advance(9_999);
    expect(socket.closedWith).toBeNull();
    clock.advance(1);
    expect(socket.closedWith).toEqual({ code: 4000, reason: 'liveness timeout' });
    expect(statuses.at(-1)).toBe('error');
    expect(errors).toEqual(['Room reconnect grace period expired']);
    expect(clock.pending()).toBe(0);
  });

  it('counts any frame as life but lets only a valid envelope cancel the waiting ping', () => {
    const { socket, clock, errors } = joined();
    clock.advance(60_000);
    expect(socket.sentTypes().filter((t) => t === 'protocol.ping')).toHaveLength(1);
    clock.advance(5_000);
    socket.deliver('not json');
    expect(errors).toEqual(['Invalid Room message']);
    clock.advance(5_000); // ping timer fires, but the junk frame was only 5 s ago
    expect(socket.closedWith).toBeNull();
    socket.deliver(envelope('protocol.pong'));
    clock.advance(59_000);
    expect(socket.sentTypes().filter((t) => t === 'protocol.ping')).toHaveLength(1);
    clock.advance(1_000);
    expect(socket.sentTypes().filter((t) => t === 'protocol.ping')).toHaveLength(2);
    socket.deliver(envelope('server.hello'));
    clock.advance(20_000);
    expect(socket.closedWith).toBeNull();
  });

  it('answers a server ping with its payload unchanged', () => {
    const { socket } = joined();
    socket.deliver(envelope('protocol.ping', { sentAt: 'x', n: 1 }));
    expect(socket.sent.at(-1)).toBe(
      '{"protocolMajor":3,"protocolMinor":2,"message":{"type":"protocol.pong","payload":{"sentAt":"x","n":1}}}',
    );
  });
});

describe('reconnection', () => {
  it('retries every second after a drop and rejoins inside the window, keeping the member id', () => {
    const { clock, socket, statuses, callbacks, client } = joined('m1');
    clock.advance(30_000);
    socket.drop();
    expect(statuses.at(-1)).toBe('reconnecting');
    for (let second = 1; second < 90; second += 1) {
      clock.advance(1_000);
      FakeSocket.latest().drop();
    }
    expect(FakeSocket.instances).toHaveLength(90);
    clock.advance(1_000);
    const again = FakeSocket.latest();
    again.accept();
    expect(again.sentMessages()[1].payload).toMatchObject({ clientId: 'client-1', sessionId: 'session-1' });
    again.deliver(envelope('room.join.accepted', { state: roomState(), memberId: 'm1' }));
    expect(statuses.at(-1)).toBe('connected');
    expect(callbacks.onState).toHaveBeenLastCalledWith(roomState(), 'initial');
    expect(client.currentMemberId).toBe('m1');

    // A later drop opens a fresh 120 s window.
    clock.advance(50_000);
    again.drop();
    clock.advance(119_000);
    expect(statuses.at(-1)).toBe('reconnecting');
    FakeSocket.latest().drop();
    expect(statuses.at(-1)).toBe('reconnecting');
  });

  it('ends in error at the first close after the window', () => {
    const { clock, socket, statuses, errors } = joined();
    socket.drop();
    for (let i = 0; i < 119; i += 1) {
      clock.advance(1_000);
      FakeSocket.latest().drop();
    }
    expect(statuses.at(-1)).toBe('reconnecting');
    clock.advance(1_000);
    const last = FakeSocket.latest();
    last.accept();
    expect(statuses.at(-1)).toBe('connecting');
    last.drop();
    expect(statuses.at(-1)).toBe('error');
    expect(errors.at(-1)).toBe('Room reconnect grace period expired');
    clock.advance(10_000);
    expect(FakeSocket.latest()).toBe(last);
  });

  it('stops for good on a kick', () => {
    const { clock, socket, statuses, callbacks } = joined();
    socket.drop(4003);
    expect(callbacks.onKicked).toHaveBeenCalledOnce();
    expect(statuses.at(-1)).toBe('closed');
    clock.advance(10_000);
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it('ignores events of a socket that is no longer current', () => {
    const { clock, socket, statuses, client } = joined();
    socket.drop();
    clock.advance(1_000);
    const current = FakeSocket.latest();
    current.accept();
    const seen = statuses.length;
    socket.onclose?.({ code: 4003 });
    socket.onmessage?.({ data: JSON.stringify(envelope('room.error', { message: 'x', code: 'y' })) });
    expect(statuses.length).toBe(seen);
    expect(current.closedWith).toBeNull();
    client.stop();
    expect(current.closedWith).toEqual({ code: 1000, reason: 'client left' });
    const after = statuses.length;
    current.onclose?.({ code: 1006 });
    clock.advance(5_000);
    expect(statuses.length).toBe(after);
    expect(FakeSocket.instances).toHaveLength(2);
  });

  it('treats a room.error during a reconnection as an ordinary error', () => {
    const { clock, socket, callbacks } = joined();
    socket.drop();
    clock.advance(1_000);
    const again = FakeSocket.latest();
    again.accept();
    again.deliver(envelope('room.error', { message: 'Slow down', code: 'X' }));
    expect(callbacks.onJoinRejected).not.toHaveBeenCalled();
    expect(callbacks.onError).toHaveBeenLastCalledWith('Slow down', { message: 'Slow down', code: 'X' });
  });
});

describe('receiving', () => {
  it('rejects a join: stops, closes and never reconnects', () => {
    const { client, clock, statuses, callbacks } = setup();
    client.connect();
    const socket = FakeSocket.latest();
    socket.accept();
    socket.deliver(envelope('room.error', { message: 'The Room is full', code: 'ROOM_FULL' }));
    expect(callbacks.onJoinRejected).toHaveBeenCalledWith({ message: 'The Room is full', code: 'ROOM_FULL' });
    expect(socket.closedWith).toEqual({ code: 1000, reason: 'join rejected' });
    expect(statuses.at(-1)).toBe('closed');
    clock.advance(5_000);
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it('closes with "snapshot required" on a patch before any state', () => {
    const { client, callbacks } = setup();
    client.connect();
    const socket = FakeSocket.latest();
    socket.accept();
    socket.deliver(envelope('room.state.patch', { changes: { chat: [] } }));
    expect(socket.closedWith).toEqual({ code: 4000, reason: 'snapshot required' });
    expect(callbacks.onState).not.toHaveBeenCalled();
  });

  it('merges states and patches and hands every one on', () => {
    const { socket, callbacks, client } = joined();
    const members = [member('m1', 'Ann'), member('m2', 'Bob')];
    socket.deliver(envelope('room.state.patch', { changes: { members } }));
    const afterPatch = client.state;
    expect(afterPatch?.members).toEqual(members);
    socket.deliver(envelope('room.state.patch', { changes: { members: structuredClone(members) } }));
    expect(client.state).toBe(afterPatch);
    expect(callbacks.onState).toHaveBeenCalledTimes(3);
    socket.deliver(envelope('room.state', { state: { ...roomState(), members } }));
    expect(client.state).toBe(afterPatch);
    expect(callbacks.onState).toHaveBeenLastCalledWith(afterPatch, 'update');
  });

  it('takes only usable positions from the join, a state and a patch', () => {
    const good = {
      memberId: 'm2',
      mapId: 'customs',
      coordinate: { x: 5, y: 6 },
      direction: { x: 0, z: 1, yawDegrees: 0 },
      updatedAt: 't',
    };
    const huge = { ...good, memberId: 'm3', coordinate: { x: 1e308, y: -1e308 } };
    const env = setup();
    env.client.connect();
    const socket = FakeSocket.latest();
    socket.accept();
    const { selfPositions: _dropped, ...withoutPositions } = roomState();
    socket.deliver(envelope('room.join.accepted', { state: withoutPositions, memberId: 'm1' }));
    expect(env.client.state?.selfPositions).toEqual([]);
    socket.deliver(envelope('room.state.patch', { changes: { selfPositions: [huge, good] } }));
    expect(env.client.state?.selfPositions).toEqual([good]);
    socket.deliver(envelope('room.state', { state: { ...roomState(), selfPositions: 'all of them' } }));
    expect(env.client.state?.selfPositions).toEqual([]);
  });

  it('decodes binary frames and reports bad ones', () => {
    const { socket, callbacks } = joined();
    const bytes = new TextEncoder().encode(JSON.stringify(envelope('room.blocklist', { members: [] })));
    socket.deliver(bytes.buffer);
    expect(callbacks.onBlocklist).toHaveBeenCalledWith([]);
    socket.deliver(new Uint8Array([0xff, 0xfe]).buffer);
    socket.deliver({ protocolMajor: 2, protocolMinor: 0, message: { type: 'x' } });
    expect(callbacks.onError.mock.calls.map((call) => call[0])).toEqual([
      'Invalid Room message',
      'Unsupported Room protocol message',
    ]);
  });
});

describe('sending', () => {
  it('returns false with no open socket and queues nothing', () => {
    const { client } = setup();
    expect(client.sendChat('hi')).toBe(false);
    expect(
      client.createPin({ pinId: 'p', mapId: 'm', type: 'pin', coordinate: { x: 1, y: 1 }, memo: '', createdAt: 'x' }),
    ).toBeNull();
    client.connect();
    expect(client.sendChat('hi')).toBe(false);
  });

  it('builds each payload as specified', () => {
    const { socket, client } = joined();
    socket.sent = [];
    expect(client.sendChat('hi')).toBe(true);
    client.sendChat('look', { kind: 'task', objectId: 't', mapId: 'm', label: 'L' }, 'warning');
    client.deletePin('p1');
    client.deleteStroke('s1', 'own', 'clear-own-1');
    const opId = client.createPin({
      pinId: 'p',
      mapId: 'm',
      type: 'pin',
      coordinate: { x: 1, y: 2, z: 0 },
      memo: '',
      createdAt: 't',
      ownerMemberId: 'forged',
      ownerDisplayName: 'x',
    });
    client.updatePin({ pinId: 'p', memo: 'x'.repeat(150) });
    client.kickMember('m2');
    const messages = socket.sentMessages();
    expect(messages.map((m) => [m.type, m.payload])).toEqual([
      ['room.chat.send', { text: 'hi' }],
      [
        'room.chat.send',
        { text: 'look', reference: { kind: 'task', objectId: 't', mapId: 'm', label: 'L' }, sound: 'warning' },
      ],
      ['room.pin.delete', { objectId: 'p1', scope: 'any' }],
      ['room.stroke.delete', { objectId: 's1', scope: 'own', operationId: 'clear-own-1' }],
      [
        'room.pin.create',
        { pinId: 'p', mapId: 'm', type: 'pin', coordinate: { x: 1, y: 2, z: 0 }, memo: '', createdAt: 't' },
      ],
      ['room.pin.update', { pinId: 'p', memo: 'x'.repeat(100) }],
      ['room.member.kick', { memberId: 'm2', blockRejoin: true }],
    ]);
    expect(messages.map((m) => m.clientOpId?.replace(/-[0-9a-f-]{36}$/, ''))).toEqual([
      'chat',
      'chat',
      'pin-delete',
      'stroke-delete',
      'pin',
      'pin-update',
      'member-kick',
    ]);
    expect(messages[4].clientOpId).toBe(opId);
  });

  it('shares a task list once per distinct content and again after an error or a new socket', () => {
    const { socket, client, clock } = joined();
    socket.sent = [];
    expect(client.shareTasks(['B', 'a', 'b'])).toBe(true);
    expect(client.shareTasks(['b', 'a'])).toBe(true);
    expect(socket.sentMessages().map((m) => m.payload)).toEqual([{ tasks: [{ taskId: 'a' }, { taskId: 'b' }] }]);
    socket.deliver(envelope('room.error', { message: 'x', code: 'y' }));
    client.shareTasks(['a', 'b']);
    expect(socket.sentMessages()).toHaveLength(2);
    socket.drop();
    expect(client.shareTasks(['a', 'b'])).toBe(false);
    clock.advance(1_000);
    FakeSocket.latest().accept();
    expect(client.shareTasks(['a', 'b'])).toBe(true);
    expect(FakeSocket.latest().sentTypes()).toContain('room.tasks.share');
  });

  it('sends room.leave on stop only when open and joined', () => {
    const connecting = setup();
    connecting.client.connect();
    connecting.client.stop();
    expect(FakeSocket.latest().sent).toEqual([]);
    expect(FakeSocket.latest().closedWith).toEqual({ code: 1000, reason: 'client left' });
    expect(connecting.statuses.at(-1)).toBe('closed');

    const { socket, client } = joined();
    client.stop();
    expect(socket.sentMessages().at(-1)).toMatchObject({ type: 'room.leave', payload: { reason: 'leave' } });
  });
});
