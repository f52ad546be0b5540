import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { newSoundQueue } from '../../sounds/sounds';
import { defaultPreferences } from '../../preferences/preferences';
import { roomState } from '../../test/roomFixtures';
import { envelope, FakeClock, FakeSocket } from '../../test/roomTestDoubles';
import type { JoinPreviewTarget, RoomDialogIntent } from './roomSessionReducer';
import { useRoomSession } from './useRoomSession';

function setup() {
  const dialogs: (string | null)[] = [];
  const previews: (JoinPreviewTarget | null)[] = [];
  const onDialogIntent = (intent: RoomDialogIntent) => {
    if (intent.kind === 'room-dialog') dialogs.push(intent.dialog);
    if (intent.kind === 'join-preview') previews.push(intent.target);
  };
  const { result } = renderHook(() =>
    useRoomSession({
      platform: 'browser',
      preferences: { ...defaultPreferences, language: 'en', displayName: 'Ann' },
      updatePreferences: () => {},
      updateRequired: () => false,
      memberLabel: 'Member',
      selectionRef: { current: null },
      onDialogIntent,
      onSelectionIntent: () => {},
      sounds: {
        preferences: { current: defaultPreferences },
        queue: { current: newSoundQueue() },
        context: { current: null },
      },
      environment: { WebSocket: FakeSocket, clock: new FakeClock() },
      baseUrl: 'http://127.0.0.1:9000',
    }),
  );
  return { result, dialogs, previews };
}

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } });
let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  FakeSocket.reset();
  fetchMock = vi.fn();
  vi.stubGlobal('fetch', fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

describe('joining from the directory', () => {
  it('previews the listed Room by its id with the directory as source', async () => {
    const { result, dialogs, previews } = setup();
    const state = roomState();
    fetchMock.mockResolvedValueOnce(
      json({
        preview: { ...state.metadata, memberCount: 1, joinable: true },
        access: { kind: 'public', roomId: 'ROOM1' },
      }),
    );
    await act(() => result.current.joinFromDirectory('ROOM1'));
    expect(String(fetchMock.mock.calls[0][0])).toBe('http://127.0.0.1:9000/rooms/ROOM1/preview');
    expect(previews.at(-1)?.source).toBe('directory');
    expect(dialogs.at(-1)).toBeNull();
  });

  it.each([
    ['a Room turned private', json({ message: 'private', code: 'ROOM_PRIVATE' }, 403), 'The Room is now private'],
    [
      'a server message',
      json({ message: 'Room could not be found', code: 'ROOM_NOT_FOUND' }, 404),
      'Room could not be found',
    ],
  ])('reopens the find dialog with a fresh list after %s', async (_name, response, text) => {
    const { result, dialogs } = setup();
    fetchMock.mockResolvedValueOnce(response);
    const before = result.current.directoryRefreshVersion;
    await act(() => result.current.joinFromDirectory('ROOM1'));
    expect(result.current.roomError).toBe(text);
    expect(dialogs.at(-1)).toBe('find');
    expect(result.current.directoryRefreshVersion).toBe(before + 1);
  });

  it('a full Room refused at connection reopens the find dialog at the same query and refetches', () => {
    const { result, dialogs } = setup();
    const query = {
      q: 'night',
      modes: [],
      languages: [],
      mapId: '',
      hideFull: false,
      preferredMode: 'pvp',
      preferredLanguage: 'en',
      preferredMapId: 'customs',
      scrollTop: 80,
    } as const;
    act(() => result.current.setDirectoryQuery({ ...query, modes: [], languages: [] }));
    act(() =>
      result.current.connectRoom('ROOM1', roomState().metadata, { kind: 'public', roomId: 'ROOM1' }, 'directory'),
    );
    const socket = FakeSocket.latest();
    act(() => {
      socket.accept();
      socket.deliver(envelope('room.error', { message: 'full', code: 'ROOM_FULL' }));
    });
    expect(dialogs.at(-1)).toBe('find');
    expect(result.current.directoryRefreshVersion).toBe(1);
    expect(result.current.directoryQuery?.scrollTop).toBe(80);
  });
});
