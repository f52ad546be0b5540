import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  createRoomRequest,
  fetchInvitePreview,
  fetchPublicRooms,
  fetchRoomPreview,
  isRoomEnvelope,
  newClientOpId,
  pingEnvelopeText,
  readRoomResponse,
  RoomRequestError,
  roomCodeFromInvite,
  roomFrameText,
  roomSocketUrl,
  validateRealtimeBaseUrl,
} from './protocol';
import type { PublicRoomQuery } from './types';

describe('validateRealtimeBaseUrl', () => {
  it.each([
    ['  https://rooms.example.com/  ', 'https://rooms.example.com'],
    ['https://rooms.example.com/api/', 'https://rooms.example.com/api'],
    ['http://127.0.0.1:8787', 'http://127.0.0.1:8787'],
    ['http://localhost:9000/', 'http://localhost:9000'],
    ['http://[::1]:9000', 'http://[::1]:9000'],
  ])('accepts %j as %j', (setting, expected) => {
    expect(validateRealtimeBaseUrl(setting)).toBe(expected);
  });

  it.each([
    'http://rooms.example.com',
    'http://127.0.0.2:80',
    'https://rooms.example.com/?a=1',
    'https://rooms.example.com/#x',
    'https://user:pw@rooms.example.com',
    'ftp://rooms.example.com',
  ])('refuses %j', (setting) => {
    expect(() => validateRealtimeBaseUrl(setting)).toThrow('Invalid realtime deployment URL');
  });

  it('names the missing setting and lets a parse failure through', () => {
    expect(() => validateRealtimeBaseUrl('   ')).toThrow('DEPLOYMENT_CONFIG_REQUIRED: VITE_ROOM_SERVER_URL');
    expect(() => validateRealtimeBaseUrl(undefined)).toThrow('DEPLOYMENT_CONFIG_REQUIRED: VITE_ROOM_SERVER_URL');
    expect(() => validateRealtimeBaseUrl('not a url')).toThrow(TypeError);
  });
});

describe('roomCodeFromInvite', () => {
  it.each([
    ['https://halvane.example/?room=ab12cd', 'AB12CD'],
    ['https://halvane.example/join/ab12cd', 'AB12CD'],
    ['https://halvane.example/join/ab12cd/', 'AB12CD'],
    ['   ab12cd  ', 'AB12CD'],
    ['https://halvane.example/?room=', 'HTTPS://HALVANE.EXAMPLE/?ROOM='],
    ['https://halvane.example/join/ab%20cd', 'AB CD'],
  ])('%j -> %j', (text, code) => {
    expect(roomCodeFromInvite(text)).toBe(code);
  });
});

describe('readRoomResponse', () => {
  const cases: [number, string, string, string][] = [
    [500, JSON.stringify({ message: 'boom' }), 'boom', 'REQUEST_FAILED'],
    [404, '<html>not json', 'Realtime request failed (404)', 'REQUEST_FAILED'],
    [403, JSON.stringify({ message: 'private', code: 'ROOM_PRIVATE' }), 'private', 'ROOM_PRIVATE'],
    [400, JSON.stringify({ message: 7, code: false }), 'Realtime request failed (400)', 'REQUEST_FAILED'],
  ];
  it.each(cases)('status %d with %j fails with %j / %j', async (status, body, message, code) => {
    const error = await readRoomResponse(new Response(body, { status })).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(RoomRequestError);
    expect(error).toMatchObject({ message, code, status });
  });

  it('returns the parsed body of a 2xx and null for a non-JSON 2xx body', async () => {
    await expect(readRoomResponse(new Response('{"a":1}', { status: 201 }))).resolves.toEqual({ a: 1 });
    await expect(readRoomResponse(new Response('x', { status: 200 }))).resolves.toBeNull();
  });
});

describe('HTTP requests', () => {
  afterEach(() => vi.unstubAllGlobals());

  function stubFetch(): ReturnType<typeof vi.fn> {
    const fetchMock = vi.fn(async () => new Response('{}', { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    return fetchMock;
  }

  it('creates a Room with the body keys in order', async () => {
    const fetchMock = stubFetch();
    await createRoomRequest(
      {
        taskDataRevision: 't1',
        isPublic: true,
        name: 'Night raid',
        maxParticipants: 5,
        language: 'en',
        mode: 'pve',
        mapId: 'woods',
        mapDataRevision: 'm1',
      },
      'https://rooms.example.com/',
    );
    expect(fetchMock).toHaveBeenCalledWith('https://rooms.example.com/rooms', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: '{"name":"Night raid","mapId":"woods","mode":"pve","language":"en","maxParticipants":5,"isPublic":true,"mapDataRevision":"m1","taskDataRevision":"t1"}',
    });
  });

  it('previews by invite and by Room id with normalised, encoded codes and no options', async () => {
    const fetchMock = stubFetch();
    await fetchInvitePreview('https://x.example/?room=a b', 'https://rooms.example.com');
    await fetchRoomPreview(' ab/1 ', 'https://rooms.example.com');
    expect(fetchMock.mock.calls).toEqual([
      ['https://rooms.example.com/invites/A%20B/preview'],
      ['https://rooms.example.com/rooms/AB%2F1/preview'],
    ]);
  });

  const base: PublicRoomQuery = {
    q: '',
    modes: [],
    languages: [],
    mapId: '',
    hideFull: false,
    preferredMode: 'pvp',
    preferredLanguage: 'ja',
    preferredMapId: 'customs',
    scrollTop: 0,
  };
  it.each([
    [{}, 'preferredMode=pvp&preferredLanguage=ja'],
    [{ q: 'a' }, 'preferredMode=pvp&preferredLanguage=ja'],
    [{ q: 'ab ' }, 'q=ab&preferredMode=pvp&preferredLanguage=ja'],
    [{ q: '🙂x' }, 'q=%F0%9F%99%82x&preferredMode=pvp&preferredLanguage=ja'],
    [
      { modes: ['pvp-season', 'pve', 'pvp'], languages: ['en'], mapId: 'woods', hideFull: true },
      'mode=pvp-season&mode=pve&mode=pvp&language=en&mapId=woods&hideFull=true&preferredMode=pvp&preferredLanguage=ja',
    ],
  ] as [Partial<PublicRoomQuery>, string][])('directory query %j', async (change, search) => {
    const fetchMock = stubFetch();
    await fetchPublicRooms({ ...base, ...change }, 'https://rooms.example.com');
    expect(fetchMock).toHaveBeenCalledWith(`https://rooms.example.com/public-rooms?${search}`);
  });
});

describe('frames', () => {
  it.each([
    [{ protocolMajor: 3, protocolMinor: 2, message: { type: 'x' } }, true],
    [{ protocolMajor: 3, protocolMinor: 7, message: { type: 'x', payload: 5 } }, true],
    [{ protocolMajor: 3, protocolMinor: 0, message: { type: 'x' } }, true],
    [{ protocolMajor: 2, protocolMinor: 2, message: { type: 'x' } }, false],
    [{ protocolMajor: '3', protocolMinor: 2, message: { type: 'x' } }, false],
    [{ protocolMajor: 3, protocolMinor: 1.5, message: { type: 'x' } }, false],
    [{ protocolMajor: 3, protocolMinor: -1, message: { type: 'x' } }, false],
    [{ protocolMajor: 3, protocolMinor: 2, message: [] }, false],
    [{ protocolMajor: 3, protocolMinor: 2, message: { type: 1 } }, false],
    [[], false],
    [null, false],
  ])('isRoomEnvelope(%j) = %s', (value, ok) => {
    expect(isRoomEnvelope(value)).toBe(ok);
  });

  it('writes frames in the fixed key order', () => {
    expect(roomFrameText('room.chat.send', { text: 'hi' }, 'chat-1')).toBe(
      '{"protocolMajor":3,"protocolMinor":2,"message":{"type":"room.chat.send","payload":{"text":"hi"},"clientOpId":"chat-1"}}',
    );
    expect(roomFrameText('protocol.pong', { a: 1 })).toBe(
      '{"protocolMajor":3,"protocolMinor":2,"message":{"type":"protocol.pong","payload":{"a":1}}}',
    );
    expect(pingEnvelopeText).toBe(
      '{"protocolMajor":3,"protocolMinor":0,"message":{"type":"protocol.ping","payload":{"sentAt":""}}}',
    );
  });

  it('builds socket addresses from the base', () => {
    expect(roomSocketUrl('https://rooms.example.com/api', ' ab1 ')).toBe('wss://rooms.example.com/api/rooms/AB1/ws');
    expect(roomSocketUrl('http://127.0.0.1:9000/', 'x/y')).toBe('ws://127.0.0.1:9000/rooms/X%2FY/ws');
  });

  it('makes operation ids with a prefix, with and without a UUID source', () => {
    expect(newClientOpId()).toMatch(/^op-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    expect(newClientOpId('range-delete')).toMatch(/^range-delete-[0-9a-f-]{36}$/);
    vi.stubGlobal('crypto', undefined);
    try {
      expect(newClientOpId('pin')).toMatch(/^pin-\d+-[0-9a-z]+$/);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
