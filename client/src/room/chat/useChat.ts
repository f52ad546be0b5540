// The chat state, held by the chat scope: the LOCAL memo in the preferences, the Room chat from the Room
// state, one draft and pending reference per mode, and the shared feedback line.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { ChatMessage, ChatReference, SoundKind } from '../../preferences/memoMessages';
import { memoTextMaxLength } from '../../preferences/memoMessages';
import type { LocalPreferences, Language } from '../../preferences/preferences';
import { queueSound, type SoundHolders } from '../../sounds/sounds';
import { useSyncRef } from '../../foundation/useLatestRef';
import { memberDisplayNames } from '../roomStateMerge';
import type { RoomState } from '../types';
import { copyFor } from '../../text/copy';
import {
  chatReferenceTarget,
  pinReference,
  taskReference,
  type ChatWorkspace,
  type ReferenceStart,
} from './chatReferences';
import { incomingChatSounds, orderedByCreation, systemMessageText } from './chatText';

export interface ChatSender {
  /** The operation id a refusal will name, or null when the message could not be sent. */
  sendChatOp(text: string, reference?: ChatReference, sound?: SoundKind): string | null;
}

/** A Room message the server refused, with its reason as shown. */
export interface ChatRefusal {
  readonly clientOpId: string;
  readonly message: string;
}

export interface UseChatOptions {
  readonly preferences: LocalPreferences;
  readonly updatePreferences: (patch: Partial<LocalPreferences>) => void;
  readonly roomState: RoomState | null;
  readonly client: { readonly current: ChatSender | null };
  readonly sounds: SoundHolders;
  readonly mutedMemberIds: ReadonlySet<string>;
  /** How the current state arrived: "initial" after every join acceptance, reconnections included. */
  readonly stateKind?: 'initial' | 'update';
  /** The map workspace the references read and act on, as of the last render. */
  readonly workspace?: ChatWorkspace | null;
  /** Integration notices shown among the messages in both modes. */
  readonly notices?: readonly ChatMessage[];
  /** The latest refusal of a Room message; a new one is a new object. */
  readonly refusal?: ChatRefusal | null;
}

interface Draft {
  readonly text: string;
  readonly reference: ChatReference | null;
}
const EMPTY_DRAFT: Draft = { text: '', reference: null };
const EMPTY_NOTICES: readonly ChatMessage[] = [];

/** The Room's messages as the panel shows them, with present members' current names. */
export function roomChatMessages(state: RoomState, language: Language): ChatMessage[] {
  const names = memberDisplayNames(state.members);
  return state.chat.map((message) => {
    const shown: ChatMessage = {
      messageId: message.messageId,
      text: systemMessageText(message, language),
      authorName: (typeof message.memberId === 'string' && names.get(message.memberId)) || message.authorName,
      createdAt: message.createdAt,
      kind: message.kind,
      memberId: message.memberId,
      ...(message.sound !== undefined ? { sound: message.sound } : {}),
      ...(message.reference !== undefined ? { reference: message.reference } : {}),
    };
    return shown;
  });
}

export function newMemoEntry(
  text: string,
  authorName: string,
  reference?: ChatReference,
  sound?: SoundKind,
): ChatMessage {
  return {
    messageId: `local-memo-${crypto.randomUUID()}`,
    text,
    authorName,
    createdAt: new Date().toISOString(),
    ...(reference !== undefined ? { reference } : {}),
    ...(sound !== undefined ? { sound } : {}),
  };
}

export function useChat({
  preferences,
  updatePreferences,
  roomState,
  client,
  sounds,
  mutedMemberIds,
  stateKind = 'update',
  workspace,
  notices = EMPTY_NOTICES,
  refusal = null,
}: UseChatOptions) {
  const inRoom = roomState !== null;
  const [drafts, setDrafts] = useState<{ room: Draft; local: Draft }>({ room: EMPTY_DRAFT, local: EMPTY_DRAFT });
  const mode = inRoom ? 'room' : 'local';
  const draft = drafts[mode];
  // The feedback line belongs to the Room (or LOCAL) and the language it was written in.
  const scope = `${roomState?.metadata.roomId ?? ''}\n${preferences.language}`;
  const [feedbackLine, setFeedbackLine] = useState({ text: '', scope: '' });
  const feedback = feedbackLine.scope === scope ? feedbackLine.text : '';

  // Handlers read the values of the last committed render.
  const latest = useRef({ preferences, inRoom, workspace, scope });
  useSyncRef(latest, { preferences, inRoom, workspace, scope });
  const setFeedback = useCallback((text: string) => setFeedbackLine({ text, scope: latest.current.scope }), []);
  // Room messages the socket took, by operation id, until a refusal or another Room.
  const sentRoomDrafts = useRef(new Map<string, Draft>());

  const setMemoMessages = useCallback(
    (list: readonly ChatMessage[]) => {
      updatePreferences({ memoMessages: list, memo: list[list.length - 1]?.text ?? '' });
    },
    [updatePreferences],
  );

  /** True when the message left (or was kept as a memo); false when it could not be sent. */
  const sendChatMessage = useCallback(
    (raw: string, reference?: ChatReference, sound?: SoundKind): boolean => {
      const text = raw.trim().slice(0, memoTextMaxLength);
      if (text === '' && reference === undefined) return true;
      const { preferences: prefs, inRoom: room } = latest.current;
      if (room) {
        const opId = client.current?.sendChatOp(text, reference, sound) ?? null;
        if (opId === null) {
          setFeedback(copyFor(prefs.language).roomNotConnected);
          return false;
        }
        sentRoomDrafts.current.set(opId, { text: raw, reference: reference ?? null });
        if (sentRoomDrafts.current.size > 50)
          sentRoomDrafts.current.delete(sentRoomDrafts.current.keys().next().value!);
        setFeedback('');
        return true;
      }
      setMemoMessages([...prefs.memoMessages, newMemoEntry(text, prefs.displayName, reference, sound)]);
      if (sound !== undefined && !prefs.muteQuickMessageSounds) queueSound(sound, sounds);
      return true;
    },
    [client, setMemoMessages, sounds, setFeedback],
  );

  // A refused message goes back into the Room's field with the server's reason; the player sends it again.
  useEffect(() => {
    if (refusal === null) return;
    const refused = sentRoomDrafts.current.get(refusal.clientOpId);
    if (refused === undefined) return;
    sentRoomDrafts.current.delete(refusal.clientOpId);
    setDrafts((all) => (all.room.text.trim() === '' && all.room.reference === null ? { ...all, room: refused } : all));
    setFeedback(refusal.message);
  }, [refusal, setFeedback]);

  const sendQuickMessage = useCallback(
    (slot: number) => {
      const prefs = latest.current.preferences;
      const text = (prefs.quickMessages[slot] ?? '').trim();
      if (text === '') return;
      const sound = prefs.quickMessageSounds[slot];
      sendChatMessage(text, undefined, sound === 'normal' || sound === 'warning' ? sound : undefined);
    },
    [sendChatMessage],
  );

  const send = useCallback(() => {
    if (draft.text.trim() === '' && draft.reference === null) return;
    // A message that could not go stays in the field.
    if (!sendChatMessage(draft.text, draft.reference ?? undefined)) return;
    setDrafts((all) => ({ ...all, [mode]: EMPTY_DRAFT }));
  }, [draft, mode, sendChatMessage]);
  const setDraftText = useCallback(
    (text: string) => setDrafts((all) => ({ ...all, [mode]: { ...all[mode], text } })),
    [mode],
  );
  const setReference = useCallback((reference: ChatReference | null) => {
    const current = latest.current.inRoom ? 'room' : 'local';
    setDrafts((all) => ({ ...all, [current]: { ...all[current], reference } }));
  }, []);

  // The map's reference gesture: a pending reference, or why there is none.
  const [fieldFocusVersion, setFieldFocusVersion] = useState(0);
  const startReference = useCallback(
    (start: ReferenceStart): boolean => {
      if (start.kind === 'feedback') {
        setFeedback(start.text);
        return false;
      }
      setReference(start.reference);
      setFeedback('');
      setFieldFocusVersion((version) => version + 1);
      return true;
    },
    [setFeedback, setReference],
  );

  /** Ctrl-click on a pin: it becomes the pending reference of the current mode. */
  const referencePin = useCallback(
    (pinId: string) => {
      const w = latest.current.workspace;
      if (!w) return;
      const copy = copyFor(latest.current.preferences.language);
      if (startReference(pinReference(pinId, w.pins, w.ownName, copy))) w.disarmTool();
    },
    [startReference],
  );

  /** Ctrl-click on a task marker: the task of the current mode becomes the pending reference. */
  const referenceTask = useCallback(
    (taskId: string) => {
      const w = latest.current.workspace;
      if (!w) return;
      const language = latest.current.preferences.language;
      if (startReference(taskReference(taskId, w.tasks, w.mode, w.mapId, copyFor(language), language))) w.disarmTool();
    },
    [startReference],
  );

  /** A click on a message's reference selects the object and moves the view to it, or says why not. */
  const openReference = useCallback(
    (reference: ChatReference) => {
      const w = latest.current.workspace;
      if (!w) return;
      const language = latest.current.preferences.language;
      const target = chatReferenceTarget(reference, w, copyFor(language), language);
      if (target.kind === 'feedback') return setFeedback(target.text);
      setFeedback('');
      w.select(target.selection);
      w.centreOn(target.coordinate);
    },
    [setFeedback],
  );

  const clearMemo = useCallback(() => {
    if (latest.current.preferences.memoMessages.length > 0) setMemoMessages([]);
  }, [setMemoMessages]);

  // Quick-message sounds of others (and own) arriving with a new Room state.
  const seenIds = useRef<ReadonlySet<string> | null>(null);
  const roomId = roomState?.metadata.roomId ?? null;
  useEffect(() => {
    seenIds.current = null;
    sentRoomDrafts.current.clear();
  }, [roomId]);
  useEffect(() => {
    if (roomState === null) {
      seenIds.current = null;
      return;
    }
    const played = incomingChatSounds(
      seenIds.current,
      roomState.chat,
      stateKind,
      latest.current.preferences,
      mutedMemberIds,
    );
    for (const sound of played) queueSound(sound, sounds);
    seenIds.current = new Set(roomState.chat.map((message) => message.messageId));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- sounds are played for a new Room state only, not when the sound settings change
  }, [roomState]);

  const language = preferences.language;
  const messages = useMemo(
    () =>
      orderedByCreation([
        ...(roomState ? roomChatMessages(roomState, language) : preferences.memoMessages),
        ...notices.slice(-100),
      ]),
    [roomState, language, preferences.memoMessages, notices],
  );
  const authorColors = useMemo(
    () => new Map((roomState?.members ?? []).map((m) => [m.memberId, m.color] as const)),
    [roomState?.members],
  );

  const draftText = draft.text;
  const draftReference = draft.reference;
  // One object while nothing in it changes, so the chat's panels are not drawn again for a change on the map.
  return useMemo(
    () => ({
      inRoom,
      messages,
      authorColors,
      draft: draftText,
      reference: draftReference,
      feedback,
      setFeedback,
      setDraftText,
      setReference,
      startReference,
      referencePin,
      referenceTask,
      openReference,
      fieldFocusVersion,
      mutedMemberIds,
      send,
      sendChatMessage,
      sendQuickMessage,
      clearMemo,
      setMemoMessages,
    }),
    [
      inRoom,
      messages,
      authorColors,
      draftText,
      draftReference,
      feedback,
      setFeedback,
      setDraftText,
      setReference,
      startReference,
      referencePin,
      referenceTask,
      openReference,
      fieldFocusVersion,
      mutedMemberIds,
      send,
      sendChatMessage,
      sendQuickMessage,
      clearMemo,
      setMemoMessages,
    ],
  );
}

export type ChatState = ReturnType<typeof useChat>;
