// The header as the root mounts it: the Room title and its editor, the map and mode in
// force, the language menu and the Room actions.
import type { MutableRefObject } from 'react';
import type { PlatformProfile } from '../platform/platform';
import type { LocalPreferences } from '../preferences/preferences';
import type { PreferencesPatch } from '../preferences/usePreferences';
import { RoomNameEditor, saveRoomName } from '../room/session/RoomNameEditor';
import { roomStatusText } from '../room/session/RoomSessionDialogs';
import type { RoomSession } from '../room/session/useRoomSession';
import { LanguageControl } from '../settings/dialog/LanguageControl';
import type { Copy } from '../text/copy';
import { neutralizeBidi } from '../text/displayText';
import type { AppUpdateCheck } from '../update/appUpdateCheck';
import type { WorkspaceSource } from '../workspace/workspaceSource';
import { AppHeader } from './AppHeader';
import type { WorkspaceUi } from './useWorkspaceUi';

export interface HeaderMountProps {
  readonly copy: Copy;
  readonly preferences: LocalPreferences;
  readonly updatePreferences: (patch: PreferencesPatch) => void;
  readonly capabilities: PlatformProfile;
  readonly updateCheck: AppUpdateCheck;
  readonly source: WorkspaceSource;
  readonly room: RoomSession;
  readonly ui: WorkspaceUi;
  readonly languageControl: MutableRefObject<HTMLElement | null>;
  readonly mobileLayout: boolean;
  readonly mobileMenuOpen: boolean;
  readonly onToggleMobileMenu: () => void;
}

export function HeaderMount({
  copy,
  preferences,
  updatePreferences,
  capabilities,
  updateCheck,
  source,
  room,
  ui,
  languageControl,
  ...mobile
}: HeaderMountProps) {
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
