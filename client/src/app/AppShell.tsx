// The application's frame: the header, the map stage between the two side panels, the dialogs and the mounts that
// render nothing, inside one element that carries the user's colour, the panel widths and the states tests watch.
import { useCallback, useMemo, useRef, type CSSProperties } from 'react';
import { dataIndexStatusText } from '../data/dataIndexStatus';
import { usePlatformProfile } from '../platform/platformContext';
import { usePreferencesInForce } from '../preferences/preferencesContext';
import { CommunicationPanel } from '../room/CommunicationPanel';
import { useRoomSessionInForce } from '../room/session/roomSessionContext';
import { ActiveTaskSharing } from '../room/sharing/ActiveTaskSharing';
import { useLocalIntegrationInForce } from '../scanner/localIntegrationContext';
import { useCopy } from '../text/useCopy';
import { RightPanel } from '../workspace/RightPanel';
import { useArmedTool, useSelectionInForce } from '../workspace/selectionContext';
import { useWorkspaceSourceInForce } from '../workspace/workspaceSourceContext';
import { useDataIndexInForce } from './dataIndexContext';
import { DialogMounts } from './DialogMounts';
import { HeaderMount } from './HeaderMount';
import { MapStageMount } from './MapStageMount';
import { useMobileMenuActions } from './useMobileMenus';
import type { WorkspaceLayout } from './useWorkspaceLayout';
import { WorkspaceMain } from './WorkspaceMain';
import { useUpdateCheckInForce } from './updateCheckContext';
import { useWorkspaceUiInForce } from './workspaceUiContext';

export interface AppShellProps {
  readonly workspaceLayout: WorkspaceLayout;
}

export function AppShell({ workspaceLayout }: AppShellProps) {
  const updateCheck = useUpdateCheckInForce();
  const capabilities = usePlatformProfile();
  const { preferences } = usePreferencesInForce();
  const room = useRoomSessionInForce();
  const pick = useSelectionInForce();
  const armedTool = useArmedTool();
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

  // The mounts are made again only when what they are handed changes: arming a tool or a new status redraws the
  // frame, not the header, the panels and the dialogs, which read their own contexts.
  const update = useMemo(() => ({ ...updateCheck, roomConnected }), [updateCheck, roomConnected]);
  const { toggleMenu } = menus;
  const header = useMemo(
    () => (
      <HeaderMount
        updateCheck={update}
        mobileLayout={mobileLayout}
        mobileMenuOpen={mobile.menuOpen}
        onToggleMobileMenu={toggleMenu}
      />
    ),
    [update, mobileLayout, mobile.menuOpen, toggleMenu],
  );
  const { onTouchSelect } = mobile;
  const mapContent = useMemo(() => <MapStageMount onTouchSelect={onTouchSelect} />, [onTouchSelect]);
  const { setRoomSettingsOpen, setRoomDialog } = ui;
  const leftPanel = useMemo(
    () => (
      <CommunicationPanel
        index={source.index}
        mobileLayout={mobileLayout}
        onOpenRoomSettings={() => setRoomSettingsOpen(true)}
        onCreateRoom={() => setRoomDialog('create')}
      />
    ),
    [source.index, mobileLayout, setRoomSettingsOpen, setRoomDialog],
  );
  const rightPanel = useMemo(() => <RightPanel />, []);
  const dialogs = useMemo(() => <DialogMounts update={update} />, [update]);
  const sharing = useMemo(
    () => <ActiveTaskSharing records={tasks.records} index={source.index} />,
    [tasks.records, source.index],
  );

  return (
    <div
      ref={rootRef}
      className="local-app"
      style={rootStyle}
      data-platform={capabilities.platform}
      data-mobile={mobileLayout ? '' : undefined}
      data-armed-tool={armedTool ?? 'none'}
      data-workspace={source.kind}
      data-setup={ui.setupOpen ? 'open' : 'closed'}
      data-update-check={updateCheck.status}
      // The data index status, readable here as well as on the settings data tab: tests watch it change from start-up on.
      data-data-index-status={dataIndexStatus.kind}
      data-data-index-status-text={dataIndexStatusText(dataIndexStatus, copy)}
    >
      {header}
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
        armedTool={armedTool}
        onDockCommunication={menus.dockCommunication}
        onDockMap={menus.dockMap}
        onDockDisplay={menus.dockDisplay}
        onCloseMobileMenus={menus.dismiss}
        mapContent={mapContent}
        leftPanel={leftPanel}
        rightPanel={rightPanel}
      />
      {dialogs}
      {sharing}
    </div>
  );
}
