// The root component: it owns the application state, loads the stores once and runs the
// effects in a fixed order. Slot components that are not part of this build render nothing.
import { useCallback, useRef, useState, type CSSProperties } from 'react';
import { copyFor } from '../foundation/copy';
import type { PlatformProfile } from '../foundation/platform';
import { useAppUpdateCheck } from '../update/appUpdateCheck';
import { localMapInForce, useDataIndexStart } from './useDataIndex';
import { AppHeader } from './AppHeader';
import { useEscapeKey } from './useEscapeKey';
import { useSyncRef } from './useLatestRef';
import { useOutsideClick } from './useOutsideClick';
import { usePanelFit, usePanelLayoutSave, usePanelLayoutState, useWindowWidth } from './usePanelLayout';
import { usePreferences } from './usePreferences';
import { useAudioUnlock, useSoundHolders, useSoundRelease } from './useSounds';
import { useTextScale } from './useTextScale';
import { useWorkspaceUi } from './useWorkspaceUi';
import { WorkspaceMain } from './WorkspaceMain';

export type RoomConnectionStatus = 'closed' | 'connecting' | 'connected' | 'reconnecting' | 'error';

export interface LocalAppProps {
  readonly capabilities: PlatformProfile;
}

export function LocalApp({ capabilities }: LocalAppProps) {
  // Loaded once, in this order: the update check, the preferences, the data index.
  const updateCheck = useAppUpdateCheck();
  const latestUpdateCheck = useRef(updateCheck);
  latestUpdateCheck.current = updateCheck;
  const { preferences, updatePreferences } = usePreferences();
  // The status is shown by the settings dialog once it is part of the build.
  useDataIndexStart();

  // The browser's mobile layout is not part of this build; the desktop never has one.
  const mobileLayout = false;
  const panels = usePanelLayoutState(mobileLayout);
  const ui = useWorkspaceUi(preferences.memoMessages, preferences.setupCompleted, preferences.termsAccepted);
  const [roomState] = useState<unknown>(null);
  const [roomConnectionStatus] = useState<RoomConnectionStatus>('closed');

  const copy = copyFor(preferences.language);
  const inRoom = roomState !== null;
  const { index, manifest } = localMapInForce(preferences.selectedMapId);
  const roomConnected = inRoom || roomConnectionStatus === 'connecting' || roomConnectionStatus === 'reconnecting';

  const latestPreferences = useRef(preferences);
  const sounds = useSoundHolders(latestPreferences);
  const languageControl = useRef<HTMLElement | null>(null);
  const closeLanguageMenu = useCallback(() => ui.setLanguageMenuOpen(false), [ui.setLanguageMenuOpen]);

  // Effects, in order: text scale, audio unlock, panel save, window width, panel fit, the
  // latest-value refs, the language-menu outside click, the release at unmount, Escape.
  useTextScale(preferences.uiTextSizePercent);
  useAudioUnlock(sounds);
  usePanelLayoutSave(panels.panelLayout, mobileLayout);
  useWindowWidth(panels.setWindowWidth);
  usePanelFit(panels.panelLayout, panels.setPanelLayout, panels.windowWidth, mobileLayout);
  useSyncRef(latestPreferences, preferences);
  useOutsideClick(languageControl, closeLanguageMenu);
  useSoundRelease(sounds);
  useEscapeKey(ui.escapeTargets, ui.escapeFallback);

  const rootStyle = {
    '--user-color': preferences.color,
    '--left-panel-width': `${panels.panelLayout.leftWidth}px`,
    '--right-panel-width': `${panels.panelLayout.rightWidth}px`,
  } as CSSProperties;

  return (
    <div className="local-app" style={rootStyle} data-platform={capabilities.platform} data-armed-tool={ui.armedTool ?? 'none'}>
      <AppHeader
        copy={copy}
        language={preferences.language}
        capabilities={capabilities}
        updateCheck={{ ...updateCheck, roomConnected }}
        maps={index.mapManifests}
        currentMapId={manifest.id}
        onMapChange={(selectedMapId) => {
          ui.disarmTool();
          ui.setSelection(null);
          updatePreferences({ selectedMapId });
        }}
        defaultMode={preferences.defaultMode}
        inRoom={inRoom}
        roomMenuOpen={ui.roomMenuOpen}
        onToggleRoomMenu={() => ui.setRoomMenuOpen((open) => !open)}
        onOpenRoomDialog={ui.openRoomDialog}
        onModeChange={(defaultMode) => updatePreferences({ defaultMode })}
        onOpenSupport={() => ui.setSupportOpen(true)}
        onOpenSettings={ui.openSettings}
      />
      <WorkspaceMain
        copy={copy}
        layout={panels.panelLayout}
        windowWidth={panels.windowWidth}
        resizingSide={panels.resizingSide}
        onToggle={panels.toggleSide}
        onResizeStart={panels.startPanelResize}
        onResizeMove={panels.movePanelResize}
        onResizeEnd={panels.endPanelResize}
      />
    </div>
  );
}
