// Presentation state the root owns for its slots: the dialogs, the menus, the setup wizard and the LOCAL memo
// (the armed tool and the selection are workspace/useSelection's).
import { useCallback, useMemo, useState } from 'react';
import type { ChatMessage } from '../preferences/memoMessages';
import type { JoinPreviewTarget, RoomDialogIntent, RoomDialogKind } from '../room/session/roomSessionReducer';
import type { EscapeTarget } from '../foundation/useEscapeKey';
import type { SettingsTab } from '../settings/dialog/settingsTab';

/** `escapeFallback` runs when Escape finds nothing open: the root drops the armed tool and the selection. */
export function useWorkspaceUi(
  initialMemo: readonly ChatMessage[],
  setupCompleted: boolean,
  termsAccepted: boolean,
  escapeFallback: () => void,
) {
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [settingsTab, setSettingsTab] = useState<SettingsTab>('profile');
  const [supportOpen, setSupportOpen] = useState(false);
  const [languageMenuOpen, setLanguageMenuOpen] = useState(false);
  const [setupOpen, setSetupOpen] = useState(!setupCompleted);
  const [setupStep, setSetupStep] = useState(1);
  const [setupTermsAccepted, setSetupTermsAccepted] = useState(termsAccepted);
  const [roomDialog, setRoomDialog] = useState<RoomDialogKind | null>(null);
  const [joinPreview, setJoinPreview] = useState<JoinPreviewTarget | null>(null);
  const [roomMenuOpen, setRoomMenuOpen] = useState(false);
  const [roomTitleEditing, setRoomTitleEditing] = useState(false);
  const [roomSettingsOpen, setRoomSettingsOpen] = useState(false);
  const [memoMessages, setMemoMessages] = useState<readonly ChatMessage[]>(initialMemo);

  const openSettings = useCallback(() => {
    setSettingsTab('profile');
    setSettingsOpen(true);
  }, []);
  const openRoomDialog = useCallback((kind: RoomDialogKind) => {
    setRoomMenuOpen(false);
    setRoomDialog(kind);
  }, []);

  /** What the Room session asks of its dialogs and menus after a step. */
  const applyRoomIntent = useCallback((intent: RoomDialogIntent) => {
    switch (intent.kind) {
      case 'room-dialog':
        return setRoomDialog(intent.dialog);
      case 'close-room-menu':
        return setRoomMenuOpen(false);
      case 'close-settings':
        return setRoomSettingsOpen(false);
      case 'join-preview':
        return setJoinPreview(intent.target);
    }
  }, []);

  /** What Escape closes, first match wins; the setup wizard and confirmations are not here. */
  const escapeTargets = useMemo<EscapeTarget[]>(
    () => [
      { open: roomDialog !== null, close: () => setRoomDialog(null) },
      {
        open: joinPreview !== null,
        // A preview opened from the directory goes back to it.
        close: () => {
          setJoinPreview(null);
          if (joinPreview?.source === 'directory') setRoomDialog('find');
        },
      },
      { open: roomMenuOpen, close: () => setRoomMenuOpen(false) },
      { open: roomTitleEditing, close: () => setRoomTitleEditing(false) },
      { open: settingsOpen, close: () => setSettingsOpen(false) },
      { open: supportOpen, close: () => setSupportOpen(false) },
      { open: roomSettingsOpen, close: () => setRoomSettingsOpen(false) },
    ],
    [roomDialog, joinPreview, roomMenuOpen, roomTitleEditing, settingsOpen, supportOpen, roomSettingsOpen],
  );

  return useMemo(
    () => ({
      settingsOpen,
      setSettingsOpen,
      settingsTab,
      setSettingsTab,
      openSettings,
      supportOpen,
      setSupportOpen,
      languageMenuOpen,
      setLanguageMenuOpen,
      setupOpen,
      setSetupOpen,
      setupStep,
      setSetupStep,
      setupTermsAccepted,
      setSetupTermsAccepted,
      roomDialog,
      setRoomDialog,
      openRoomDialog,
      joinPreview,
      applyRoomIntent,
      roomMenuOpen,
      setRoomMenuOpen,
      roomTitleEditing,
      setRoomTitleEditing,
      roomSettingsOpen,
      setRoomSettingsOpen,
      memoMessages,
      setMemoMessages,
      escapeTargets,
      escapeFallback,
    }),
    // The setters are React's own and never change.
    [
      settingsOpen,
      settingsTab,
      openSettings,
      supportOpen,
      languageMenuOpen,
      setupOpen,
      setupStep,
      setupTermsAccepted,
      roomDialog,
      openRoomDialog,
      joinPreview,
      applyRoomIntent,
      roomMenuOpen,
      roomTitleEditing,
      roomSettingsOpen,
      memoMessages,
      escapeTargets,
      escapeFallback,
    ],
  );
}

export type WorkspaceUi = ReturnType<typeof useWorkspaceUi>;
