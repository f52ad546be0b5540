import { act, renderHook } from '@testing-library/react';
import { useRef, useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultPreferences, type LocalPreferences } from '../../preferences/preferences';
import { newSoundQueue, queueSound, type SoundHolders } from '../../sounds/sounds';
import { member } from '../roomFixtures';
import type { ChatMessage, RoomState } from '../types';
import { useChat, type ChatSender } from './useChat';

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

function setup(start: Partial<LocalPreferences> = {}, initialRoom: RoomState | null = null) {
  const sender: ChatSender = { sendChat: vi.fn(() => true) };
  const hook = renderHook(
    ({ room }: { room: RoomState | null }) => {
      const [preferences, setPreferences] = useState<LocalPreferences>({ ...defaultPreferences, quickMessages: ['Go', ' ', 'Hold'], quickMessageSounds: ['warning', 'normal', 'none'], ...start });
      const client = useRef<ChatSender | null>(sender);
      const sounds = useRef({ preferences: { current: preferences }, queue: { current: newSoundQueue() }, context: { current: null } } as SoundHolders).current;
      const chat = useChat({
        preferences,
        updatePreferences: (patch) => setPreferences((current) => ({ ...current, ...patch })),
        roomState: room,
        client,
        sounds,
        mutedMemberIds: new Set(),
      });
      return { chat, preferences };
    },
    { initialProps: { room: initialRoom } },
  );
  return { sender, hook };
}

beforeEach(() => vi.mocked(queueSound).mockClear());

describe('the LOCAL memo', () => {
  it('appends trimmed, cut entries, keeps the last text as memo, and clears without a trace', () => {
    const { hook } = setup({ displayName: 'Ann' });
    act(() => hook.result.current.chat.setDraftText(`  ${'y'.repeat(210)}  `));
    act(() => hook.result.current.chat.send());
    act(() => hook.result.current.chat.sendChatMessage('   '));
    const { preferences, chat } = hook.result.current;
    expect(preferences.memoMessages).toHaveLength(1);
    expect(preferences.memoMessages[0]).toMatchObject({ text: 'y'.repeat(200), authorName: 'Ann' });
    expect(preferences.memoMessages[0]!.messageId).toMatch(/^local-memo-[0-9a-f-]{36}$/);
    expect(preferences.memo).toBe('y'.repeat(200));
    expect(chat.draft).toBe('');
    act(() => hook.result.current.chat.clearMemo());
    expect(hook.result.current.preferences).toMatchObject({ memoMessages: [], memo: '' });
  });

  it('sends a blank text with a reference, and quick messages with their sound unless muted', () => {
    const { hook } = setup();
    act(() => hook.result.current.chat.sendChatMessage('  ', { kind: 'task', objectId: 't1', label: 'Delivery' }));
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
    expect(sender.sendChat).toHaveBeenCalledWith('Go', undefined, 'warning');
    expect(hook.result.current.preferences.memoMessages).toEqual([]);

    hook.rerender({ room: roomState([chatMessage('a', { sound: 'warning' }), chatMessage('b', { sound: 'warning', createdAt: '2026-01-02T10:00:01Z' })]) });
    hook.rerender({ room: roomState([chatMessage('a', { sound: 'warning' }), chatMessage('b', { sound: 'warning', createdAt: '2026-01-02T10:00:01Z' })]) });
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
  act(() => hook.result.current.chat.startReference({ kind: 'feedback', text: 'Pin does not exist' }));
  expect(hook.result.current.chat).toMatchObject({ feedback: 'Pin does not exist', reference: null, fieldFocusVersion: 0 });
  const reference = { kind: 'task', objectId: 't1', label: 'Delivery' } as const;
  act(() => hook.result.current.chat.startReference({ kind: 'reference', reference }));
  expect(hook.result.current.chat).toMatchObject({ feedback: '', reference, fieldFocusVersion: 1 });
  act(() => hook.result.current.chat.send());
  expect(hook.result.current.chat.reference).toBeNull();
  expect(hook.result.current.preferences.memoMessages[0]).toMatchObject({ text: '', reference });
});
