// The header: product name, Room title and menu, mode, and the header actions.
import type { ReactNode } from 'react';
import type { MapManifest } from '../data/types';
import type { Copy } from '../text/copy';
import { MenuText } from './appText';
import type { PlatformProfile } from '../platform/platform';
import { gameModes, type GameMode, type Language } from '../preferences/preferences';
import type { RoomDialogKind } from '../room/session/roomSessionReducer';
import type { AppUpdateCheck } from '../update/appUpdateCheck';
import { UpdateNotice } from '../update/UpdateNotice';
import { WindowsAppDownload } from '../update/WindowsAppDownload';
import './header.css';

export interface AppHeaderProps {
  readonly copy: Copy;
  readonly language: Language;
  readonly capabilities: PlatformProfile;
  readonly updateCheck: AppUpdateCheck;
  readonly maps: readonly MapManifest[];
  readonly currentMapId: string;
  readonly onMapChange: (mapId: string) => void;
  /** The mode in force; a Room fixes it and the header shows it read-only. */
  readonly mode: GameMode;
  readonly modeFixed: boolean;
  readonly inRoom: boolean;
  /** The Room's name while in a Room. */
  readonly roomName?: string;
  /** Connecting, connected or reconnecting; empty otherwise. */
  readonly roomStatusText?: string;
  /** Why the Room is over or out of reach (a kick, an ended Room, a lost connection); empty for none. */
  readonly roomNotice?: string;
  /** Asks for consent, then leaves. */
  readonly onLeaveRoom?: () => void;
  readonly onOpenRoomSettings?: () => void;
  /** In a Room the title acts instead of toggling the menu. */
  readonly onRoomTitle?: () => void;
  /** Shown in place of the title while the leader edits the Room name. */
  readonly roomTitleEditor?: ReactNode;
  /** In a Room only the leader changes the map. */
  readonly mapLocked?: boolean;
  readonly roomMenuOpen: boolean;
  readonly onToggleRoomMenu: () => void;
  readonly onOpenRoomDialog: (kind: RoomDialogKind) => void;
  readonly onModeChange: (mode: GameMode) => void;
  readonly onOpenSupport: () => void;
  readonly onOpenSettings: () => void;
  /** The language switch, rendered by the root which owns its menu state. */
  readonly languageControl?: ReactNode;
  readonly mobileLayout?: boolean;
  readonly mobileMenuOpen?: boolean;
  readonly onToggleMobileMenu?: () => void;
}

function modeLabel(mode: GameMode, copy: Copy): string {
  if (mode === 'pvp') return copy.modePvp;
  if (mode === 'pve') return copy.modePve;
  return copy.modeSeason;
}

export function AppHeader(props: AppHeaderProps) {
  const { copy, language } = props;
  return (
    <header className={`local-header${props.mobileLayout && props.mobileMenuOpen ? ' mobile-menu-open' : ''}`}>
      {props.mobileLayout && (
        <button
          type="button"
          className="mobile-menu-toggle quiet-button"
          aria-expanded={props.mobileMenuOpen === true}
          aria-label={props.mobileMenuOpen ? MenuText[language].close : MenuText[language].open}
          onClick={props.onToggleMobileMenu}
        >
          {props.mobileMenuOpen ? '×' : MenuText[language].open}
        </button>
      )}
      <div className="brand-line">
        <h1>Halvane</h1>
        {props.roomTitleEditor ?? (
          <button
            type="button"
            className="room-title"
            aria-expanded={props.roomMenuOpen}
            onClick={props.inRoom && props.onRoomTitle ? props.onRoomTitle : props.onToggleRoomMenu}
          >
            {props.inRoom && props.roomName !== undefined ? props.roomName : 'JOIN ROOM'}
          </button>
        )}
        {props.roomStatusText ? <span className="room-status">{props.roomStatusText}</span> : null}
        {props.roomNotice ? (
          <span className="room-notice" role="alert">
            {props.roomNotice}
          </span>
        ) : null}
      </div>
      <div className="header-context">
        <label className="header-context-control">
          <span>{copy.map}</span>
          <select
            aria-label={copy.map}
            disabled={props.mapLocked === true}
            value={props.currentMapId}
            onChange={(event) => props.onMapChange(event.target.value)}
          >
            {props.maps.map((map) => (
              <option key={map.id} value={map.id}>
                {map.displayName}
              </option>
            ))}
          </select>
        </label>
        {props.modeFixed ? (
          <div className="header-context-control room-mode-readonly">
            <span>{copy.mode}</span>
            <strong>{modeLabel(props.mode, copy)}</strong>
            <small>{copy.roomModeFixed}</small>
          </div>
        ) : (
          <label className="header-context-control">
            <span>{copy.mode}</span>
            <select
              aria-label={copy.mode}
              value={props.mode}
              onChange={(event) => props.onModeChange(event.target.value as GameMode)}
            >
              {gameModes.map((mode) => (
                <option key={mode} value={mode}>
                  {modeLabel(mode, copy)}
                </option>
              ))}
            </select>
          </label>
        )}
      </div>
      <div className="header-actions">
        <UpdateNotice state={props.updateCheck} language={language} />
        <WindowsAppDownload platform={props.capabilities.platform} language={language} />
        {props.languageControl}
        <button
          type="button"
          className="quiet-button support-button"
          aria-label={copy.supportLabel}
          title={copy.supportLabel}
          onClick={props.onOpenSupport}
        >
          ♡
        </button>
        <button
          type="button"
          className="quiet-button icon-button"
          aria-label={copy.settings}
          onClick={props.onOpenSettings}
        >
          ⚙
        </button>
        <button
          type="button"
          className="quiet-button leave-button"
          aria-label={copy.leave}
          disabled={!props.inRoom}
          onClick={props.onLeaveRoom}
        >
          <svg
            viewBox="0 0 32 32"
            width="32"
            height="32"
            fill="none"
            stroke="currentColor"
            strokeWidth="2.2"
            strokeLinecap="round"
            strokeLinejoin="round"
            aria-hidden="true"
          >
            <path d="M5 4h13v24H5zM12 16h1m8-6 7 6-7 6m-5-6h12" />
          </svg>
        </button>
      </div>
      {props.roomMenuOpen && props.inRoom && (
        <div className="room-menu" role="menu">
          <button type="button" role="menuitem" onClick={props.onOpenRoomSettings}>
            {copy.roomSettings}
          </button>
          <button type="button" role="menuitem" onClick={props.onLeaveRoom}>
            {copy.leave}
          </button>
        </div>
      )}
      {props.roomMenuOpen && !props.inRoom && (
        <div className="room-menu" role="menu">
          <button type="button" role="menuitem" onClick={() => props.onOpenRoomDialog('create')}>
            {copy.roomCreate}
          </button>
          <button type="button" role="menuitem" onClick={() => props.onOpenRoomDialog('find')}>
            {copy.findRoom}
          </button>
          <button type="button" role="menuitem" onClick={() => props.onOpenRoomDialog('join')}>
            {copy.joinRoom}
          </button>
        </div>
      )}
    </header>
  );
}
