// The header as the shell mounts it: the Room title and its editor, the map and mode in
// force, the language menu and the Room actions.
import { useCallback, useRef } from 'react';
import { useOutsideClick } from '../foundation/useOutsideClick';
import { usePlatformProfile } from '../platform/platformContext';
import { usePreferencesInForce } from '../preferences/preferencesContext';
import { RoomNameEditor, saveRoomName } from '../room/session/RoomNameEditor';
import { roomStatusText } from '../room/session/roomSessionText';
import { useRoomSessionInForce } from '../room/session/roomSessionContext';
import { LanguageControl } from '../settings/dialog/LanguageControl';
import { neutralizeBidi } from '../text/displayText';
import { useCopy } from '../text/useCopy';
import type { AppUpdateCheck } from '../update/appUpdateCheck';
import { useWorkspaceSourceInForce } from '../workspace/workspaceSourceContext';
import { AppHeader } from './AppHeader';
import { useWorkspaceUiInForce } from './workspaceUiContext';

export interface HeaderMountProps {
  readonly updateCheck: AppUpdateCheck;
  readonly mobileLayout: boolean;
  readonly mobileMenuOpen: boolean;
  readonly onToggleMobileMenu: () => void;
}

export function HeaderMount({ updateCheck, ...mobile }: HeaderMountProps) {
  const room = useRoomSessionInForce();
  const ui = useWorkspaceUiInForce();
  // A click outside the language menu closes it.
  const languageControl = useRef<HTMLElement | null>(null);
  const { setLanguageMenuOpen } = ui;
  const closeLanguageMenu = useCallback(() => setLanguageMenuOpen(false), [setLanguageMenuOpen]);
  useOutsideClick(languageControl, closeLanguageMenu);
  const { preferences, updatePreferences } = usePreferencesInForce();
  const capabilities = usePlatformProfile();
  const source = useWorkspaceSourceInForce();
  const copy = useCopy();
  const language = preferences.language;
  const roomState = room.roomState;
  const inRoom = roomState !== null;
  const leave = () => {
    ui.setRoomMenuOpen(false);
    if (window.confirm(copy.leaveConfirm)) room.leaveRoom();
  };
  return (
    <AppHeader
      copy={copy}
      language={language}
      capabilities={capabilities}
      updateCheck={updateCheck}
      maps={source.index.mapManifests}
      currentMapId={source.manifest.id}
      onMapChange={source.changeMap}
      mapLocked={source.mapLocked}
      onRoomTitle={() => {
        if (room.isLeader) ui.setRoomTitleEditing(true);
        else ui.setRoomSettingsOpen(true);
      }}
      roomTitleEditor={
        inRoom && ui.roomTitleEditing ? (
          <RoomNameEditor
            name={roomState.metadata.name}
            label={copy.roomName}
            onClose={() => ui.setRoomTitleEditing(false)}
            onSave={(name) =>
              saveRoomName(
                name,
                room.client.current ? (value) => room.client.current!.updateRoom({ name: value }) : null,
              )
            }
          />
        ) : undefined
      }
      mode={source.mode}
      modeFixed={source.modeFixed}
      inRoom={inRoom}
      roomName={roomState ? neutralizeBidi(roomState.metadata.name) : undefined}
      roomStatusText={roomStatusText(room.status, copy)}
      roomNotice={room.sessionNotice}
      onLeaveRoom={leave}
      onOpenRoomSettings={() => {
        ui.setRoomMenuOpen(false);
        ui.setRoomSettingsOpen(true);
      }}
      roomMenuOpen={ui.roomMenuOpen}
      onToggleRoomMenu={() => ui.setRoomMenuOpen((open) => !open)}
      onOpenRoomDialog={ui.openRoomDialog}
      onModeChange={(defaultMode) => updatePreferences({ defaultMode })}
      onOpenSupport={() => ui.setSupportOpen(true)}
      onOpenSettings={ui.openSettings}
      languageControl={
        <LanguageControl
          copy={copy}
          language={language}
          mobileLayout={mobile.mobileLayout}
          open={ui.languageMenuOpen}
          onToggle={() => ui.setLanguageMenuOpen((open) => !open)}
          onChoose={(chosen) => {
            updatePreferences({ language: chosen });
            ui.setLanguageMenuOpen(false);
          }}
          containerRef={languageControl}
        />
      }
      mobileLayout={mobile.mobileLayout}
      mobileMenuOpen={mobile.mobileMenuOpen}
      onToggleMobileMenu={mobile.onToggleMobileMenu}
    />
  );
}
