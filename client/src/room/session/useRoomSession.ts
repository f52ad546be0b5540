// The Room session of the application: it owns one client at a time, turns its callbacks and
// the Room requests into events for the session reducer, and hands the reducer's intents to the
// dialogs and the selection, which apply them; ripples and sounds it carries out itself.
// The Room's pins and strokes are `useRoomObjects`'s; LOCAL objects are never touched here.
import { useCallback, useEffect, useRef, useState } from 'react';
import { currentDataIndex } from '../../data/currentIndex';
import { dataIndexForRevision } from '../../data/dataIndexUpdate';
import { useRipples } from '../../foundation/useRipples';
import { isValidDisplayName, type LocalPreferences } from '../../preferences/preferences';
import type { Platform } from '../../platform/platform';
import type { SelectionTarget } from '../../map/mapTypes';
import { playPinTypeSound, type SoundHolders } from '../../sounds/sounds';
import { createRoomRequest, fetchInvitePreview, fetchRoomPreview, RoomRequestError } from '../protocol';
import { RoomClient, type RoomClientEnvironment } from '../roomClient';
import type {
  CreateRoomBody,
  RoomAccess,
  RoomMetadata,
  PublicRoomQuery,
  RoomPreview,
  RoomSettingsUpdate,
} from '../types';
import {
  initialRoomSession,
  reduceRoomSession,
  type JoinPreviewTarget,
  type JoinSource,
  type RoomDialogIntent,
  type RoomSelectionIntent,
  type RoomProfile,
  type RoomSessionEvent,
  type RoomSessionIntent,
} from './roomSessionReducer';
import { useMemberViews } from './useMemberViews';
import { useRoomObjects } from './useRoomObjects';
import { createFailedText, directoryFailedText, inviteNotFoundText, roomNowPrivateText } from './roomSessionText';

export interface RoomSessionInput {
  readonly platform: Platform;
  readonly preferences: LocalPreferences;
  readonly updatePreferences: (patch: Partial<Record<keyof LocalPreferences, unknown>>) => void;
  /** Read each time: the latest update check says an update is required. */
  readonly updateRequired: () => boolean;
  readonly memberLabel: string;
  /** The selection as it stands, read by handlers; its owner creates it before the session. */
  readonly selectionRef: { readonly current: SelectionTarget | null };
  /** The Room's dialogs and menus react to what a step asks of them. */
  readonly onDialogIntent: (intent: RoomDialogIntent) => void;
  /** The selection's owner applies what a step or an operation asks of the selection and the armed tool. */
  readonly onSelectionIntent: (intent: RoomSelectionIntent) => void;
  readonly sounds: SoundHolders;
  /** After the user left a Room: the stored data index is read again. */
  readonly onLeft?: () => void;
  /** Tests replace the WebSocket, the clock and the server base. */
  readonly environment?: RoomClientEnvironment;
  readonly baseUrl?: string;
}

export function useRoomSession(input: RoomSessionInput) {
  const latest = useRef(input);
  latest.current = input;
  const language = input.preferences.language;

  const clientRef = useRef<RoomClient | null>(null);
  const [session, setSession] = useState(initialRoomSession);
  // Handlers later in the same event read the state a step left, before React renders it.
  const sessionRef = useRef(session);
  const ripples = useRipples();
  const { ripple, clear: clearRipples } = ripples;
  // The committed directory query outlives the find dialog, so a refused join reopens it as it was.
  const [directoryQuery, setDirectoryQuery] = useState<PublicRoomQuery | null>(null);

  const carryOut = useCallback(
    (intent: RoomSessionIntent) => {
      const { sounds } = latest.current;
      switch (intent.kind) {
        case 'room-dialog':
        case 'close-room-menu':
        case 'close-settings':
        case 'join-preview':
          return latest.current.onDialogIntent(intent);
        case 'clear-selection':
        case 'deselect':
        case 'disarm-tool':
          return latest.current.onSelectionIntent(intent);
        case 'clear-ripples':
          return clearRipples();
        case 'pin-arrived':
          ripple(intent.pinId);
          return playPinTypeSound(intent.pinType, sounds);
      }
    },
    [ripple, clearRipples],
  );

  const dispatch = useCallback(
    (event: RoomSessionEvent) => {
      const step = reduceRoomSession(sessionRef.current, event, {
        language: latest.current.preferences.language,
        now: Date.now(),
      });
      sessionRef.current = step.state;
      setSession(step.state);
      for (const intent of step.intents) carryOut(intent);
    },
    [carryOut],
  );

  const blockIfUpdateRequired = useCallback(() => {
    if (!latest.current.updateRequired()) return false;
    dispatch({ type: 'update-required' });
    return true;
  }, [dispatch]);

  const connectRoom = useCallback(
    (
      roomId: string,
      metadata: RoomMetadata | RoomPreview,
      access: RoomAccess,
      source: JoinSource,
      profile?: RoomProfile,
    ) => {
      if (blockIfUpdateRequired()) return;
      const now = latest.current;
      clientRef.current?.stop();
      dispatch({ type: 'connecting', source, dataIndex: dataIndexForRevision(currentDataIndex(), metadata) });
      const prefs = now.preferences;
      let client: RoomClient | null = null;
      // Only the client in force reports; a stopped one may still call back once.
      const report = (event: RoomSessionEvent) => {
        if (client !== null && clientRef.current === client) dispatch(event);
      };
      client = new RoomClient(
        {
          roomId,
          access,
          clientId: prefs.clientId,
          sessionId: `session-${crypto.randomUUID()}`,
          displayName: profile?.displayName ?? prefs.displayName,
          color: profile?.color ?? prefs.color,
          language: profile?.language ?? prefs.language,
          mode: metadata.mode,
          platform: now.platform === 'desktop' ? 'desktop' : 'browser',
        },
        {
          canConnect: () => !latest.current.updateRequired(),
          onState: (state, kind) =>
            report({
              type: 'state',
              state,
              kind,
              ...(kind === 'initial' ? { dataIndex: dataIndexForRevision(currentDataIndex(), state.metadata) } : {}),
            }),
          onMemberId: (memberId) => report({ type: 'member-id', memberId }),
          onStatus: (status) => report({ type: 'status', status }),
          onKicked: () => {
            report({ type: 'kicked' });
            if (clientRef.current === client) clientRef.current = null;
          },
          onJoinRejected: (payload) => {
            report({ type: 'join-rejected', payload });
            if (clientRef.current === client) clientRef.current = null;
          },
          onError: (message, payload) => report({ type: 'error', message, payload }),
          onEnded: (reason) => report({ type: 'ended', reason }),
          onBlocklist: (members) => report({ type: 'blocklist', members }),
        },
        now.baseUrl,
        now.environment,
      );
      clientRef.current = client;
      client.connect();
    },
    [blockIfUpdateRequired, dispatch],
  );

  /** A Room request's failure text: the server's message when it has one. */
  const failureText = (error: unknown, fallback: string) =>
    error instanceof Error && error.message !== '' ? error.message : fallback;

  const createRoom = useCallback(
    async (body: CreateRoomBody) => {
      if (blockIfUpdateRequired()) return;
      dispatch({ type: 'request-started' });
      try {
        const response = await createRoomRequest(body, latest.current.baseUrl);
        connectRoom(
          response.metadata.roomId,
          response.metadata,
          { kind: 'invite', inviteCode: response.inviteCode },
          'create',
        );
      } catch (error) {
        dispatch({ type: 'request-failed', text: failureText(error, createFailedText), reopenFind: false });
      }
    },
    [blockIfUpdateRequired, connectRoom, dispatch],
  );

  /** The desktop joins at once; the browser first shows the preview to confirm. */
  const previewOrJoin = useCallback(
    (target: JoinPreviewTarget) => {
      if (latest.current.platform === 'desktop')
        connectRoom(target.preview.roomId, target.preview, target.access, target.source);
      else dispatch({ type: 'preview-loaded', target });
    },
    [connectRoom, dispatch],
  );

  const joinByInvite = useCallback(
    async (text: string) => {
      if (text.trim() === '' || blockIfUpdateRequired()) return;
      dispatch({ type: 'request-started' });
      try {
        const response = await fetchInvitePreview(text, latest.current.baseUrl);
        previewOrJoin({ preview: response.preview, access: response.access, source: 'invite' });
      } catch (error) {
        dispatch({ type: 'request-failed', text: failureText(error, inviteNotFoundText), reopenFind: false });
      }
    },
    [blockIfUpdateRequired, previewOrJoin, dispatch],
  );

  const joinFromDirectory = useCallback(
    async (roomId: string) => {
      if (blockIfUpdateRequired()) return;
      dispatch({ type: 'request-started' });
      try {
        const response = await fetchRoomPreview(roomId, latest.current.baseUrl);
        previewOrJoin({ preview: response.preview, access: response.access, source: 'directory' });
      } catch (error) {
        const language = latest.current.preferences.language;
        const text =
          error instanceof RoomRequestError && error.code === 'ROOM_PRIVATE'
            ? roomNowPrivateText(language)
            : failureText(error, directoryFailedText(language));
        dispatch({ type: 'request-failed', text, reopenFind: true });
      }
    },
    [blockIfUpdateRequired, previewOrJoin, dispatch],
  );

  /** Joins the Room the preview shows, with the name, colour and language chosen there. */
  const joinPreviewedRoom = useCallback(
    (target: JoinPreviewTarget, profile: RoomProfile) => {
      if (!isValidDisplayName(profile.displayName)) return;
      const chosen = { displayName: profile.displayName.trim(), color: profile.color, language: profile.language };
      latest.current.updatePreferences(chosen);
      connectRoom(target.preview.roomId, target.preview, target.access, target.source, chosen);
      latest.current.onDialogIntent({ kind: 'join-preview', target: null });
    },
    [connectRoom],
  );

  /** A preview opened from the directory goes back to it. */
  const closeJoinPreview = useCallback((target: JoinPreviewTarget) => {
    latest.current.onDialogIntent({ kind: 'join-preview', target: null });
    if (target.source === 'directory') latest.current.onDialogIntent({ kind: 'room-dialog', dialog: 'find' });
  }, []);

  const leaveRoom = useCallback(() => {
    clientRef.current?.stop();
    clientRef.current = null;
    dispatch({ type: 'left' });
    latest.current.onLeft?.();
  }, [dispatch]);

  // The client goes with the page.
  useEffect(() => () => clientRef.current?.stop(), []);

  const { selectionRef } = input;
  const onSelectionIntent = useCallback((intent: RoomSelectionIntent) => latest.current.onSelectionIntent(intent), []);
  const pinPlaced = useCallback(
    (pinId: string, pinType: string) => {
      ripple(pinId);
      playPinTypeSound(pinType, latest.current.sounds);
    },
    [ripple],
  );
  const ownProfile = useCallback(() => latest.current.preferences, []);
  const objects = useRoomObjects({
    clientRef,
    sessionRef,
    session,
    dispatch,
    selectionRef,
    onSelectionIntent,
    pinPlaced,
    ownProfile,
    memberLabel: input.memberLabel,
    ownColor: input.preferences.color,
  });

  const saveRoomSettings = useCallback(
    (settings: Required<RoomSettingsUpdate>) => {
      const state = sessionRef.current.roomState;
      const client = clientRef.current;
      if (state === null || client === null) return;
      dispatch({ type: 'settings-saved', turnsPrivate: state.metadata.isPublic && !settings.isPublic });
      client.updateRoom(settings);
    },
    [dispatch],
  );

  const requestInviteReissue = useCallback(() => {
    const { roomState, inviteReissuePending, inviteReissueCooldownUntil } = sessionRef.current;
    const client = clientRef.current;
    if (roomState === null || client === null || inviteReissuePending || Date.now() < inviteReissueCooldownUntil)
      return;
    if (!client.reissueInvite()) return;
    dispatch({ type: 'reissue-sent', inviteCode: roomState.metadata.inviteCode });
  }, [dispatch]);

  const clearBlockedMembers = useCallback(() => dispatch({ type: 'blocked-cleared' }), [dispatch]);
  const setRoomError = useCallback((text: string) => dispatch({ type: 'room-error', text }), [dispatch]);
  const members = useMemberViews({ sessionRef, session, selectionRef, onSelectionIntent });

  const { roomState, memberId } = session;
  const ownMember = roomState?.members.find((m) => m.memberId === memberId);

  return {
    client: clientRef,
    roomState,
    roomStateKind: session.roomStateKind,
    roomDataIndex: session.roomDataIndex,
    memberId,
    isLeader: ownMember?.isLeader === true,
    /** The own member's colour in a Room, else null. */
    ownMemberColor: ownMember?.color ?? null,
    status: session.status,
    roomError: session.roomError,
    setRoomError,
    sessionNotice: session.sessionNotice,
    operationNotice: session.operationNotice,
    chatRefusal: session.chatRefusal,
    blockedMembers: session.blockedMembers,
    clearBlockedMembers,
    saveRoomSettings,
    requestInviteReissue,
    inviteReissueCooldownUntil: session.inviteReissueCooldownUntil,
    inviteReissuePending: session.inviteReissuePending,
    connectRoom,
    createRoom,
    joinByInvite,
    joinFromDirectory,
    directoryQuery,
    setDirectoryQuery,
    directoryRefreshVersion: session.directoryRefreshVersion,
    baseUrl: input.baseUrl,
    joinPreviewedRoom,
    closeJoinPreview,
    leaveRoom,
    ...objects,
    ripplePinIds: ripples.ids,
    language,
    arrivedSharedTaskIds: session.arrivedSharedTaskIds,
    ...members,
  };
}

export type RoomSession = ReturnType<typeof useRoomSession>;
