// Presentation state the root owns for its slots: dialogs, menus, the armed tool, the selection.
import { useCallback, useMemo, useState } from 'react';
import type { ChatMessage } from '../foundation/memoMessages';
import type { RoomDialogKind } from './AppHeader';
import type { EscapeTarget } from './useEscapeKey';

export type SettingsTab = 'profile' | 'pc-eft' | 'map' | 'chat' | 'data' | 'se' | 'rights' | 'credits' | 'legal';

export function useWorkspaceUi(initialMemo: readonly ChatMessage[], setupCompleted: boolean, termsAccepted: boolean) {
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [settingsTab, setSettingsTab] = useState<SettingsTab>('profile');
  const [supportOpen, setSupportOpen] = useState(false);
  const [languageMenuOpen, setLanguageMenuOpen] = useState(false);
  const [setupOpen, setSetupOpen] = useState(!setupCompleted);
  const [setupStep, setSetupStep] = useState(1);
  const [setupTermsAccepted, setSetupTermsAccepted] = useState(termsAccepted);
  const [roomDialog, setRoomDialog] = useState<RoomDialogKind | null>(null);
  const [joinPreview, setJoinPreview] = useState<unknown>(null);
  const [roomMenuOpen, setRoomMenuOpen] = useState(false);
  const [roomTitleEditing, setRoomTitleEditing] = useState(false);
  const [roomSettingsOpen, setRoomSettingsOpen] = useState(false);
  const [armedTool, setArmedTool] = useState<string | null>(null);
  const [selection, setSelection] = useState<unknown>(null);
  const [fitVersion, setFitVersion] = useState(0);
  const [memoMessages, setMemoMessages] = useState<readonly ChatMessage[]>(initialMemo);

  const disarmTool = useCallback(() => setArmedTool(null), []);
  const requestMapFit = useCallback(() => setFitVersion((version) => version + 1), []);
  const openSettings = useCallback(() => {
    setSettingsTab('profile');
    setSettingsOpen(true);
  }, []);
  const openRoomDialog = useCallback((kind: RoomDialogKind) => {
    setRoomMenuOpen(false);
    setRoomDialog(kind);
  }, []);

  /** What Escape closes, first match wins; the setup wizard and confirmations are not here. */
  const escapeTargets = useMemo<EscapeTarget[]>(
    () => [
      { open: roomDialog !== null, close: () => setRoomDialog(null) },
      { open: joinPreview !== null, close: () => setJoinPreview(null) },
      { open: roomMenuOpen, close: () => setRoomMenuOpen(false) },
      { open: roomTitleEditing, close: () => setRoomTitleEditing(false) },
      { open: settingsOpen, close: () => setSettingsOpen(false) },
      { open: supportOpen, close: () => setSupportOpen(false) },
      { open: roomSettingsOpen, close: () => setRoomSettingsOpen(false) },
    ],
    [roomDialog, joinPreview, roomMenuOpen, roomTitleEditing, settingsOpen, supportOpen, roomSettingsOpen],
  );
  const escapeFallback = useCallback(() => {
    setArmedTool(null);
    setSelection((current: unknown) => (current === null ? current : null));
  }, []);

  return {
    settingsOpen, setSettingsOpen, settingsTab, setSettingsTab, openSettings,
    supportOpen, setSupportOpen,
    languageMenuOpen, setLanguageMenuOpen,
    setupOpen, setSetupOpen, setupStep, setSetupStep, setupTermsAccepted, setSetupTermsAccepted,
    roomDialog, setRoomDialog, openRoomDialog, joinPreview, setJoinPreview,
    roomMenuOpen, setRoomMenuOpen, roomTitleEditing, setRoomTitleEditing, roomSettingsOpen, setRoomSettingsOpen,
    armedTool, setArmedTool, disarmTool, selection, setSelection, fitVersion, requestMapFit,
    memoMessages, setMemoMessages,
    escapeTargets, escapeFallback,
  };
}
