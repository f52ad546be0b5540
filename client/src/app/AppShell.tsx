// The application's frame: the header, the map stage between the two side panels, the dialogs and the mounts that
// render nothing, inside one element that carries the user's colour, the panel widths and the states tests watch.
import { useCallback, useRef, type CSSProperties } from 'react';
import { dataIndexStatusText } from '../data/dataIndexStatus';
import { usePlatformProfile } from '../platform/platformContext';
import { usePreferencesInForce } from '../preferences/preferencesContext';
import { CommunicationPanel } from '../room/CommunicationPanel';
import { useRoomSessionInForce } from '../room/session/roomSessionContext';
import { ActiveTaskSharing } from '../room/sharing/ActiveTaskSharing';
import { useLocalIntegrationInForce } from '../scanner/localIntegrationContext';
import { useCopy } from '../text/useCopy';
import type { AppUpdateCheck } from '../update/appUpdateCheck';
import { RightPanel } from '../workspace/RightPanel';
import { useSelectionInForce } from '../workspace/selectionContext';
import { useWorkspaceSourceInForce } from '../workspace/workspaceSourceContext';
import { useDataIndexInForce } from './dataIndexContext';
import { DialogMounts } from './DialogMounts';
import { HeaderMount } from './HeaderMount';
import { MapStageMount } from './MapStageMount';
import { useMobileMenuActions } from './useMobileMenus';
import type { WorkspaceLayout } from './useWorkspaceLayout';
import { WorkspaceMain } from './WorkspaceMain';
import { useWorkspaceUiInForce } from './workspaceUiContext';

export interface AppShellProps {
  readonly updateCheck: AppUpdateCheck;
  readonly workspaceLayout: WorkspaceLayout;
}

export function AppShell({ updateCheck, workspaceLayout }: AppShellProps) {
  const capabilities = usePlatformProfile();
  const { preferences } = usePreferencesInForce();
  const room = useRoomSessionInForce();
  const pick = useSelectionInForce();
  const ui = useWorkspaceUiInForce();
  const source = useWorkspaceSourceInForce();
  const copy = useCopy();
  const { dataIndexStatus } = useDataIndexInForce();
  const language = preferences.language;
  const { mobileLayout, mobile, panels, layout } = workspaceLayout;
  const { tasks } = useLocalIntegrationInForce();
  const roomConnected = room.roomState !== null || room.status === 'connecting' || room.status === 'reconnecting';

  const { setLanguageMenuOpen } = ui;
  const closeLanguageMenu = useCallback(() => setLanguageMenuOpen(false), [setLanguageMenuOpen]);
  const rootRef = useRef<HTMLDivElement | null>(null);
  const menus = useMobileMenuActions(mobile, { rootRef, disarmTool: pick.disarmTool, closeLanguageMenu });

  const rootStyle = {
    '--user-color': preferences.color,
    '--left-panel-width': `${layout.leftWidth}px`,
    '--right-panel-width': `${layout.rightWidth}px`,
  } as CSSProperties;

  return (
    <div
      ref={rootRef}
      className="local-app"
      style={rootStyle}
      data-platform={capabilities.platform}
      data-mobile={mobileLayout ? '' : undefined}
      data-armed-tool={pick.armedTool ?? 'none'}
      data-workspace={source.kind}
      data-setup={ui.setupOpen ? 'open' : 'closed'}
      data-update-check={updateCheck.status}
      // The data index status, readable here as well as on the settings data tab: tests watch it change from start-up on.
      data-data-index-status={dataIndexStatus.kind}
      data-data-index-status-text={dataIndexStatusText(dataIndexStatus, copy)}
    >
      <HeaderMount
        updateCheck={{ ...updateCheck, roomConnected }}
        mobileLayout={mobileLayout}
        mobileMenuOpen={mobile.menuOpen}
        onToggleMobileMenu={menus.toggleMenu}
      />
      <WorkspaceMain
        copy={copy}
        language={language}
        layout={layout}
        windowWidth={panels.windowWidth}
        resizingSide={panels.resizingSide}
        onToggle={panels.toggleSide}
        onResizeStart={panels.startPanelResize}
        onResizeMove={panels.movePanelResize}
        onResizeEnd={panels.endPanelResize}
        mobileLayout={mobileLayout}
        mobileDrawer={mobile.drawer}
        mobileOverlay={mobile.overlay}
        armedTool={pick.armedTool}
        onDockCommunication={menus.dockCommunication}
        onDockMap={menus.dockMap}
        onDockDisplay={menus.dockDisplay}
        onCloseMobileMenus={menus.dismiss}
        mapContent={<MapStageMount onTouchSelect={mobile.onTouchSelect} />}
        leftPanel={
          <CommunicationPanel
            index={source.index}
            mobileLayout={mobileLayout}
            onOpenRoomSettings={() => ui.setRoomSettingsOpen(true)}
            onCreateRoom={() => ui.setRoomDialog('create')}
          />
        }
        rightPanel={<RightPanel />}
      />
      <DialogMounts update={{ ...updateCheck, roomConnected }} />
      <ActiveTaskSharing records={tasks.records} index={source.index} />
    </div>
  );
}
