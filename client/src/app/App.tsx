// The root component: it loads the stores once, creates the state in a fixed order, picks the
// workspace source (LOCAL or the Room) once, and composes the mounts that render it.
import { useCallback, useEffect, useRef, type CSSProperties } from 'react';
import { dataIndexStatusText } from '../data/dataIndexStatus';
import { useEscapeKey } from '../foundation/useEscapeKey';
import { useOutsideClick } from '../foundation/useOutsideClick';
import { useSyncRef } from '../foundation/useLatestRef';
import { useNativeIntegration } from '../scanner/useNativeIntegration';
import { useIntegrationNotices, useNoCharacterNotice } from '../scanner/useIntegrationNotices';
import { modeTaskRecords, selectedCandidateForMode } from '../scanner/nativeLocalState';
import { useNativeLocalState } from '../scanner/useNativeLocalState';
import { LogsStatusMount } from '../workspace/logs/LogsStatusSection';
import type { PlatformProfile } from '../platform/platform';
import { useMobileLayout } from '../platform/useMobileLayout';
import { usePanelFit, usePanelLayoutSave, usePanelLayoutState, useWindowWidth } from '../preferences/usePanelLayout';
import { usePreferences } from '../preferences/usePreferences';
import { ChatSection } from '../room/chat/ChatSection';
import type { ChatWorkspace } from '../room/chat/chatReferences';
import { useChat } from '../room/chat/useChat';
import { RoomParticipantsSection } from '../room/session/RoomParticipantsSection';
import { useRoomInviteFromAddress } from '../room/session/useRoomInviteFromAddress';
import { useRoomSession } from '../room/session/useRoomSession';
import { useActiveTaskSharing } from '../room/sharing/useActiveTaskSharing';
import { useSelfPositionSharing } from '../room/sharing/useSelfPositionSharing';
import { playPinTypeSound } from '../sounds/sounds';
import { useAudioUnlock, useSoundHolders, useSoundRelease } from '../sounds/useSounds';
import { copyFor } from '../text/copy';
import { useAppUpdateCheck } from '../update/appUpdateCheck';
import { DisplayPanel } from '../workspace/DisplayPanel';
import { MapStage } from '../workspace/MapStage';
import { useCaptureCentring } from '../workspace/useCaptureCentring';
import { useDataInForce } from '../workspace/useDataInForce';
import { useMapWorkspace } from '../workspace/useMapWorkspace';
import { useSelection } from '../workspace/useSelection';
import { useSharedTaskFlash } from '../workspace/useSharedTaskFlash';
import { useTaskTracking } from '../tasks/useTaskTracking';
import { useWorkspaceSource } from '../workspace/useWorkspaceSource';
import { DialogMounts } from './DialogMounts';
import { HeaderMount } from './HeaderMount';
import { useDataIndexRefresh, useDataIndexStart } from './useDataIndex';
import { effectivePanelLayout, useMobileMenuActions, useMobileMenuState } from './useMobileMenus';
import { useTextScale } from './useTextScale';
import { useWorkspaceUi } from './useWorkspaceUi';
import { WorkspaceMain } from './WorkspaceMain';
import { AppText } from './appText';

export interface AppProps {
  readonly capabilities: PlatformProfile;
}

export function App({ capabilities }: AppProps) {
  // Loaded once, in this order: the update check, the preferences, the data index.
  const updateCheck = useAppUpdateCheck();
  const latestUpdateCheck = useRef(updateCheck);
  latestUpdateCheck.current = updateCheck;
  const { preferences, updatePreferences } = usePreferences();
  const dataIndex = useDataIndexStart();
  const copy = copyFor(preferences.language);
  const language = preferences.language;

  // The mobile layout exists only in the browser; the desktop window never has one.
  const mobileLayout = useMobileLayout(capabilities.platform === 'browser');
  const mobile = useMobileMenuState(mobileLayout);
  const panels = usePanelLayoutState(mobileLayout);
  const latestPreferences = useRef(preferences);
  const sounds = useSoundHolders(latestPreferences);

  // The selection, the armed tool and the dialogs come first: the Room session and the map
  // workspace both act on them.
  const pick = useSelection(mobile.onToolToggled);
  const { disarmTool, clearSelection } = pick;
  const escapeFallback = useCallback(() => {
    disarmTool();
    clearSelection();
  }, [disarmTool, clearSelection]);
  const ui = useWorkspaceUi(
    preferences.memoMessages,
    preferences.setupCompleted,
    preferences.termsAccepted,
    escapeFallback,
  );
  const room = useRoomSession({
    platform: capabilities.platform,
    preferences,
    updatePreferences,
    updateRequired: () => latestUpdateCheck.current.kind === 'required',
    memberLabel: AppText[language].memberLabel,
    pick,
    onDialogIntent: ui.applyRoomIntent,
    sounds,
    onLeft: dataIndex.reloadAfterRoom,
  });
  const roomState = room.roomState;
  const inRoom = roomState !== null;
  const roomConnected = inRoom || room.status === 'connecting' || room.status === 'reconnecting';
  const updateCheckPending = updateCheck.status === 'idle' || updateCheck.status === 'checking';
  useRoomInviteFromAddress(
    capabilities.platform,
    ui.setupOpen,
    inRoom,
    ui.joinPreview !== null,
    room.joinByInvite,
    updateCheckPending,
  );

  // The data, map and mode in force follow the Room while in one.
  const inForce = useDataInForce(
    roomState,
    room.roomDataIndex,
    preferences.selectedMapId,
    preferences.defaultMode,
    dataIndex.dataIndexVersion,
  );
  const { index, manifest, mode } = inForce;
  const ws = useMapWorkspace({ preferences, updatePreferences, index, manifest, mode, sounds, pick });
  const stored = useNativeLocalState();
  const nativeState = stored.nativeState;
  const tasks = useTaskTracking({
    stored: modeTaskRecords(nativeState, mode),
    store: stored.taskRecordStore,
    index,
    mapId: manifest.id,
    mode,
    language,
    ownName: preferences.displayName,
    selection: pick.selection,
    floorId: ws.floorId,
    disarmTool,
  });

  // Folder discovery, then the screenshot and logs loops (desktop only); they read the map,
  // data and mode in force when each scan starts.
  const latestScreen = useRef({ mapId: manifest.id, index, mode, memberId: room.memberId });
  latestScreen.current = { mapId: manifest.id, index, mode, memberId: room.memberId };
  const native = useNativeIntegration({
    platform: capabilities.platform,
    screenshotFolder: preferences.screenshotFolder,
    logsFolder: preferences.logsFolder,
    logsLoopVersion: dataIndex.logsLoopVersion,
    latestPreferences,
    updatePreferences,
    latestNativeState: stored.latestNativeState,
    patchNativeState: stored.patchNativeState,
    flashTaskAttention: tasks.flashTaskAttention,
    currentMapId: () => latestScreen.current.mapId,
    currentIndex: () => latestScreen.current.index,
    currentMode: () => latestScreen.current.mode,
    ownMemberId: () => latestScreen.current.memberId ?? 'local',
    onPosition: () => playPinTypeSound('pin', sounds),
  });
  const sharing = useSelfPositionSharing({
    client: room.client,
    roomState,
    memberId: room.memberId,
    status: room.status,
    lastSelfPosition: nativeState.lastSelfPosition,
    screenshotBaselineKey: nativeState.screenshotBaselineKey,
    sharingEnabled: preferences.shareSelfPosition,
    autoSelectRemote: preferences.autoSelectRemoteSelfPosition,
    selectRemote: pick.selectAndDisarm,
    onRemoteMove: () => playPinTypeSound('pin', sounds),
  });
  // The flash of newly shared tasks starts with their markers.
  const taskAttentionIds = useSharedTaskFlash(
    room.arrivedSharedTaskIds,
    tasks.attentionTaskIds,
    tasks.flashTaskAttention,
  );
  const source = useWorkspaceSource({
    preferences,
    inForce,
    room,
    local: ws,
    pick,
    localTaskMarkers: tasks.taskMarkers,
    attentionTaskIds: taskAttentionIds,
    lastSelfPosition: nativeState.lastSelfPosition,
    ownArrivalTimes: native.arrivalTimes,
    sharing,
    confirmRoomMapChange: () => window.confirm(copy.roomMapChangeConfirm),
  });
  const integrationNotices = useIntegrationNotices();
  useNoCharacterNotice({
    active: capabilities.platform === 'desktop' && !ui.setupOpen && preferences.logsFolder.trim() !== '',
    mode,
    candidate: selectedCandidateForMode(nativeState, mode),
    language,
    post: integrationNotices.post,
  });
  // What the chat's references read and act on: Ctrl-click on the map, clicks on a reference.
  const chatWorkspace: ChatWorkspace = {
    pins: source.pins,
    tasks: source.index.tasks,
    mode: source.mode,
    mapId: source.manifest.id,
    ownName: source.ownName,
    disarmTool,
    select: pick.selectAndDisarm,
    centreOn: (point) => ws.focusOn({ ...point, z: point.z ?? 0 }),
  };
  const chat = useChat({
    preferences,
    updatePreferences,
    roomState,
    client: room.client,
    sounds,
    mutedMemberIds: room.mutedMemberIds,
    stateKind: room.roomStateKind,
    workspace: chatWorkspace,
    notices: integrationNotices.notices,
    refusal: room.chatRefusal,
  });

  const languageControl = useRef<HTMLElement | null>(null);
  const { setLanguageMenuOpen } = ui;
  const closeLanguageMenu = useCallback(() => setLanguageMenuOpen(false), [setLanguageMenuOpen]);
  const rootRef = useRef<HTMLDivElement | null>(null);
  const menus = useMobileMenuActions(mobile, { rootRef, disarmTool, closeLanguageMenu });
  const layout = effectivePanelLayout(panels.panelLayout, mobileLayout, mobile.drawer, panels.windowWidth);

  // Effects, in order: text scale, audio unlock, aerial choice (in the workspace hook), panel
  // save, window width, panel fit, the latest-value refs, centring on a new capture, fit and ripple resets (workspace), the data-index hold and
  // check, task sharing, the language-menu outside click, the release at unmount, Escape.
  useTextScale(preferences.uiTextSizePercent);
  useAudioUnlock(sounds);
  usePanelLayoutSave(panels.panelLayout, mobileLayout);
  useWindowWidth(panels.setWindowWidth);
  usePanelFit(panels.panelLayout, panels.setPanelLayout, panels.windowWidth, mobileLayout);
  useSyncRef(latestPreferences, preferences);
  useCaptureCentring(nativeState.lastSelfPosition, manifest.id, preferences.centerSelfPositionOnCapture, ws.focusOn);
  const refreshDataIndex = useDataIndexRefresh(dataIndex, { roomDataIndex: room.roomDataIndex });
  useActiveTaskSharing({
    client: room.client,
    roomId: roomState?.metadata.roomId ?? null,
    roomMode: roomState?.metadata.mode ?? null,
    memberId: room.memberId,
    records: tasks.records,
    index,
  });
  useOutsideClick(languageControl, closeLanguageMenu);
  useSoundRelease(sounds);
  useEscapeKey(ui.escapeTargets, escapeFallback);

  // A panel drag ends when its panel goes away.
  const { resizingSide, endPanelResize } = panels;
  const leftShown = layout.leftOpen;
  const rightShown = layout.rightOpen;
  useEffect(() => {
    if ((resizingSide === 'left' && !leftShown) || (resizingSide === 'right' && !rightShown)) endPanelResize();
  }, [resizingSide, leftShown, rightShown, endPanelResize]);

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
      data-data-index-status={dataIndex.dataIndexStatus.kind}
      data-data-index-status-text={dataIndexStatusText(dataIndex.dataIndexStatus, copy)}
    >
      <HeaderMount
        copy={copy}
        preferences={preferences}
        updatePreferences={updatePreferences}
        capabilities={capabilities}
        updateCheck={{ ...updateCheck, roomConnected }}
        source={source}
        room={room}
        ui={ui}
        languageControl={languageControl}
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
        mapContent={
          <MapStage
            source={source}
            preferences={preferences}
            copy={copy}
            style={ws.aerial.style}
            aerialPercent={ws.aerial.aerialPercent}
            floorId={ws.floorId}
            shownSpawns={ws.shownSpawns}
            shownTransits={ws.shownTransits}
            shownExtracts={ws.shownExtracts}
            selectionId={ws.selectionId}
            armedTool={pick.armedTool}
            fitVersion={ws.fitVersion}
            focusCoordinate={ws.focusCoordinate}
            focusVersion={ws.focusVersion}
            onToggleTool={pick.toggleTool}
            onSelect={pick.selectFromMap}
            onReferencePin={chat.referencePin}
            onReferenceTask={chat.referenceTask}
            onTouchSelect={mobile.onTouchSelect}
          />
        }
        leftPanel={
          <>
            <RoomParticipantsSection
              copy={copy}
              platform={capabilities.platform}
              preferences={preferences}
              session={room}
              index={index}
              onFeedback={chat.setFeedback}
              onOpenRoomSettings={() => ui.setRoomSettingsOpen(true)}
              onCreateRoom={() => ui.setRoomDialog('create')}
            />
            <ChatSection copy={copy} preferences={preferences} chat={chat} mobileLayout={mobileLayout} />
          </>
        }
        rightPanel={
          <>
            <DisplayPanel
              source={source}
              local={ws}
              selection={pick.selection}
              preferences={preferences}
              copy={copy}
              records={tasks.records}
              catalog={tasks.catalog}
              onSelectTask={(taskId) => pick.selectAndDisarm({ kind: 'task', id: taskId })}
              onTransitionTask={tasks.transitionTask}
              onCloseSelection={clearSelection}
            />
            <LogsStatusMount
              copy={copy}
              preferences={preferences}
              capabilities={capabilities}
              native={native}
              nativeState={nativeState}
            />
          </>
        }
      />
      <DialogMounts
        copy={copy}
        preferences={preferences}
        updatePreferences={updatePreferences}
        capabilities={capabilities}
        update={{ ...updateCheck, roomConnected }}
        ui={ui}
        room={room}
        index={index}
        currentMapId={manifest.id}
        native={native}
        nativeState={nativeState}
        patchNativeState={stored.patchNativeState}
        dataIndexStatus={dataIndex.dataIndexStatus}
        refreshDataIndex={refreshDataIndex}
        sounds={sounds}
      />
    </div>
  );
}
