import { act, renderHook } from '@testing-library/react';
import { useRef, useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultPreferences, type LocalPreferences } from '../../preferences/preferences';
import { newSoundQueue, queueSound, type SoundHolders } from '../../sounds/sounds';
import { member } from '../../test/roomFixtures';
import type { ChatMessage } from '../../preferences/memoMessages';
import type { RoomState } from '../types';
import type { ChatWorkspace } from './chatReferences';
import { useChat, type ChatRefusal, type ChatSender } from './useChat';

const NO_ONE: ReadonlySet<string> = new Set();

vi.mock('../../sounds/sounds', async (original) => ({ ...(await original<object>()), queueSound: vi.fn() }));

function roomState(chat: ChatMessage[]): RoomState {
  return {
    metadata: { roomId: 'r1' } as RoomState['metadata'],
    members: [member('m1', 'Ann'), member('m2', 'Bo')],
    chat,
    manualPins: [],
    strokes: [],
    sharedTasks: [],
    selfPositions: [],
  };
}

const chatMessage = (id: string, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  messageId: id,
  memberId: 'm2',
  authorName: 'old name',
  text: 'hi',
  createdAt: '2026-01-02T10:00:00Z',
  kind: 'user',
  ...extra,
});

interface Props {
  room: RoomState | null;
  kind?: 'initial' | 'update';
  muted?: ReadonlySet<string>;
  refusal?: ChatRefusal | null;
}

function setup(
  start: Partial<LocalPreferences> = {},
  initialRoom: RoomState | null = null,
  workspace?: ChatWorkspace | null,
) {
  const sender: ChatSender = { sendChatOp: vi.fn(() => 'chat-1') };
  const hook = renderHook(
    ({ room, kind, muted, refusal }: Props) => {
      const [preferences, setPreferences] = useState<LocalPreferences>({
        ...defaultPreferences,
        quickMessages: ['Go', ' ', 'Hold'],
        quickMessageSounds: ['warning', 'normal', 'none'],
        ...start,
      });
      const client = useRef<ChatSender | null>(sender);
      const sounds = useRef({
        preferences: { current: preferences },
        queue: { current: newSoundQueue() },
        context: { current: null },
      } as SoundHolders).current;
      const chat = useChat({
        preferences,
        updatePreferences: (patch) => setPreferences((current) => ({ ...current, ...patch })),
        roomState: room,
        client,
        sounds,
        mutedMemberIds: muted ?? NO_ONE,
        stateKind: kind,
        workspace,
        refusal,
      });
      return { chat, preferences };
    },
    // eslint-disable-next-line @typescript-eslint/no-unnecessary-type-assertion -- widens the props, so a rerender may hand in the others
    { initialProps: { room: initialRoom } as Props },
  );
  return { sender, hook };
}

beforeEach(() => vi.mocked(queueSound).mockClear());

describe('the LOCAL memo', () => {
  it('appends trimmed, cut entries, keeps the last text as memo, and clears without a trace', () => {
    const { hook } = setup({ displayName: 'Ann' });
    act(() => hook.result.current.chat.setDraftText(`  ${'y'.repeat(210)}  `));
    act(() => {
      hook.result.current.chat.send();
    });
    act(() => {
      hook.result.current.chat.sendChatMessage('   ');
    });
    const { preferences, chat } = hook.result.current;
    expect(preferences.memoMessages).toHaveLength(1);
    expect(preferences.memoMessages[0]).toMatchObject({ text: 'y'.repeat(200), authorName: 'Ann' });
    expect(preferences.memoMessages[0].messageId).toMatch(/^local-memo-[0-9a-f-]{36}$/);
    expect(preferences.memo).toBe('y'.repeat(200));
    expect(chat.draft).toBe('');
    act(() => hook.result.current.chat.clearMemo());
    expect(hook.result.current.preferences).toMatchObject({ memoMessages: [], memo: '' });
  });

  it('sends a blank text with a reference, and quick messages with their sound unless muted', () => {
    const { hook } = setup();
    act(() => {
      hook.result.current.chat.sendChatMessage('  ', { kind: 'task', objectId: 't1', label: 'Delivery' });
    });
    act(() => hook.result.current.chat.sendQuickMessage(0));
    act(() => hook.result.current.chat.sendQuickMessage(1));
    act(() => hook.result.current.chat.sendQuickMessage(2));
    expect(hook.result.current.preferences.memoMessages.map((m) => [m.text, m.sound, m.reference?.objectId])).toEqual([
      ['', undefined, 't1'],
      ['Go', 'warning', undefined],
      ['Hold', undefined, undefined],
    ]);
    expect(vi.mocked(queueSound).mock.calls.map((call) => call[0])).toEqual(['warning']);
  });
});

describe('the Room chat', () => {
  it('sends through the client, shows present names and plays only sounds of new messages after the first state', () => {
    const first = roomState([chatMessage('a', { sound: 'warning' })]);
    const { hook, sender } = setup({}, first);
    expect(hook.result.current.chat.messages.map((m) => m.authorName)).toEqual(['Bo']);
    expect(queueSound).not.toHaveBeenCalled();
    act(() => hook.result.current.chat.sendQuickMessage(0));
    expect(sender.sendChatOp).toHaveBeenCalledWith('Go', undefined, 'warning');
    expect(hook.result.current.preferences.memoMessages).toEqual([]);

    hook.rerender({
      room: roomState([
        chatMessage('a', { sound: 'warning' }),
        chatMessage('b', { sound: 'warning', createdAt: '2026-01-02T10:00:01Z' }),
      ]),
    });
    hook.rerender({
      room: roomState([
        chatMessage('a', { sound: 'warning' }),
        chatMessage('b', { sound: 'warning', createdAt: '2026-01-02T10:00:01Z' }),
      ]),
    });
    expect(vi.mocked(queueSound).mock.calls.map((call) => call[0])).toEqual(['warning']);
  });

  it('keeps one draft per mode', () => {
    const { hook } = setup();
    act(() => hook.result.current.chat.setDraftText('local words'));
    hook.rerender({ room: roomState([]) });
    expect(hook.result.current.chat.draft).toBe('');
    hook.rerender({ room: null });
    expect(hook.result.current.chat.draft).toBe('local words');
  });
});

it('a started reference becomes the pending one of the current mode and clears the feedback; a failed one only sets it', () => {
  const { hook } = setup();
  act(() => {
    hook.result.current.chat.startReference({ kind: 'feedback', text: 'Pin does not exist' });
  });
  expect(hook.result.current.chat).toMatchObject({
    feedback: 'Pin does not exist',
    reference: null,
    fieldFocusVersion: 0,
  });
  const reference = { kind: 'task', objectId: 't1', label: 'Delivery' } as const;
  act(() => {
    hook.result.current.chat.startReference({ kind: 'reference', reference });
  });
  expect(hook.result.current.chat).toMatchObject({ feedback: '', reference, fieldFocusVersion: 1 });
  act(() => {
    hook.result.current.chat.send();
  });
  expect(hook.result.current.chat.reference).toBeNull();
  expect(hook.result.current.preferences.memoMessages[0]).toMatchObject({ text: '', reference });
});

describe('a Room message that does not get through', () => {
  it('stays in the field with "Not connected to a Room." while the socket is down', () => {
    const { sender, hook } = setup({ language: 'en' }, roomState([]));
    vi.mocked(sender.sendChatOp).mockReturnValueOnce(null);
    act(() => hook.result.current.chat.setDraftText('on my way'));
    act(() => {
      hook.result.current.chat.send();
    });
    expect(hook.result.current.chat.draft).toBe('on my way');
    expect(hook.result.current.chat.feedback).toBe('Not connected to a Room.');
    // The player sends it again once connected; the line clears.
    act(() => {
      hook.result.current.chat.send();
    });
    expect(hook.result.current.chat.draft).toBe('');
    expect(hook.result.current.chat.feedback).toBe('');
  });

  it("comes back into an empty field with the server's reason when refused, and only then", () => {
    const { sender, hook } = setup({ language: 'en' }, roomState([]));
    vi.mocked(sender.sendChatOp).mockReturnValueOnce('chat-9');
    act(() => hook.result.current.chat.setDraftText('ninth'));
    act(() => {
      hook.result.current.chat.send();
    });
    expect(hook.result.current.chat.draft).toBe('');
    // A refusal of some other operation id is not this message's.
    hook.rerender({ room: roomState([]), refusal: { clientOpId: 'chat-x', message: 'nope' } });
    expect(hook.result.current.chat.draft).toBe('');
    hook.rerender({
      room: roomState([]),
      refusal: { clientOpId: 'chat-9', message: 'Too many chat messages; wait a moment' },
    });
    expect(hook.result.current.chat.draft).toBe('ninth');
    expect(hook.result.current.chat.feedback).toBe('Too many chat messages; wait a moment');
    expect(sender.sendChatOp).toHaveBeenCalledTimes(1);
  });

  it('keeps the feedback line to the Room and the language it was written in', () => {
    const { hook } = setup({ language: 'en' }, roomState([]));
    act(() => hook.result.current.chat.setFeedback('Report submitted (shown only on this device)'));
    expect(hook.result.current.chat.feedback).toBe('Report submitted (shown only on this device)');
    hook.rerender({ room: null });
    expect(hook.result.current.chat.feedback).toBe('');
    const other = roomState([]);
    hook.rerender({ room: { ...other, metadata: { ...other.metadata, roomId: 'OTHER' } } });
    expect(hook.result.current.chat.feedback).toBe('');
  });
});

describe('sounds around a reconnection', () => {
  const played = () => vi.mocked(queueSound).mock.calls.map((call) => call[0]);
  const withSound = (id: string, second: number, extra: Partial<ChatMessage> = {}) =>
    chatMessage(id, { sound: 'normal', createdAt: `2026-01-02T10:00:0${second}Z`, ...extra });

  it('the first state after a rejoin plays nothing for messages missed meanwhile; later ones play again', () => {
    const { hook } = setup({}, roomState([withSound('a', 0)]));
    hook.rerender({ room: roomState([withSound('a', 0), withSound('b', 1)]), kind: 'update' });
    expect(played()).toEqual(['normal']);
    hook.rerender({
      room: roomState([withSound('a', 0), withSound('b', 1), withSound('c', 2), withSound('d', 3)]),
      kind: 'initial',
    });
    expect(played()).toEqual(['normal']);
    hook.rerender({
      room: roomState([
        withSound('a', 0),
        withSound('b', 1),
        withSound('c', 2),
        withSound('d', 3),
        withSound('e', 4, { sound: 'warning' }),
      ]),
      kind: 'update',
    });
    expect(played()).toEqual(['normal', 'warning']);
  });

  it('a muted author plays nothing', () => {
    const { hook } = setup({}, roomState([]));
    hook.rerender({ room: roomState([withSound('a', 0)]), kind: 'update', muted: new Set(['m2']) });
    expect(played()).toEqual([]);
  });
});

describe('references through the workspace', () => {
  function workspace(): ChatWorkspace & { calls: string[] } {
    const calls: string[] = [];
    return {
      calls,
      pins: [
        { pinId: 'p1', mapId: 'customs', type: 'enemy', coordinate: { x: 3, y: 4, z: 0 }, ownerDisplayName: 'Bo' },
      ],
      tasks: [],
      mode: 'pve',
      mapId: 'customs',
      ownName: 'Ann',
      disarmTool: () => calls.push('disarm'),
      select: (target) => calls.push(`select ${target.kind} ${target.id}`),
      centreOn: (point) => calls.push(`centre ${point.x},${point.y}`),
    };
  }

  it('a Ctrl-clicked pin becomes the pending reference and disarms the tool; a missing one only says so', () => {
    const w = workspace();
    const { hook } = setup({ language: 'en' }, null, w);
    act(() => hook.result.current.chat.referencePin('gone'));
    expect(hook.result.current.chat).toMatchObject({ feedback: 'Pin does not exist', reference: null });
    expect(w.calls).toEqual([]);
    act(() => hook.result.current.chat.referencePin('p1'));
    expect(hook.result.current.chat).toMatchObject({
      feedback: '',
      reference: { objectId: 'p1', label: 'Bo · enemy' },
      fieldFocusVersion: 1,
    });
    expect(w.calls).toEqual(['disarm']);
  });

  it('a Ctrl-clicked task outside the current mode gives the task feedback', () => {
    const w = workspace();
    const { hook } = setup({ language: 'en' }, null, w);
    act(() => hook.result.current.chat.referenceTask('t1'));
    expect(hook.result.current.chat.feedback).toBe('Task data unavailable');
  });

  it('opening a reference selects the pin and moves the view to it', () => {
    const w = workspace();
    const { hook } = setup({ language: 'en' }, null, w);
    act(() => hook.result.current.chat.setFeedback('old'));
    act(() =>
      hook.result.current.chat.openReference({ kind: 'manual-pin', objectId: 'p1', mapId: 'customs', label: 'x' }),
    );
    expect(w.calls).toEqual(['select manual-pin p1', 'centre 3,4']);
    expect(hook.result.current.chat.feedback).toBe('');
    act(() =>
      hook.result.current.chat.openReference({ kind: 'manual-pin', objectId: 'p9', mapId: 'customs', label: 'x' }),
    );
    expect(hook.result.current.chat.feedback).toBe('Pin does not exist');
    expect(w.calls).toHaveLength(2);
  });
});
