// The root component: it owns the application state, loads the stores once and runs the
// effects in a fixed order. Slot components that are not part of this build render nothing.
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type MouseEvent as ReactMouseEvent } from 'react';
import { copyFor } from '../text/copy';
import type { PanelLayout } from '../preferences/panelLayout';
import type { PlatformProfile } from '../platform/platform';
import { useMobileLayout } from '../platform/useMobileLayout';
import { FloorControl } from '../map/controls/FloorControl';
import { LayerToggleSection } from '../map/controls/LayerToggleSection';
import { MapAppearanceControl } from '../map/controls/MapAppearanceControl';
import { MapToolbar } from '../map/controls/MapToolbar';
import '../map/controls/controls.css';
import { MapView } from '../map/MapView';
import type { MapTool, SelectionTarget } from '../map/mapTypes';
import { CLICK_SUPPRESSION_MS } from '../map/tools/touchGestures';
import { dataIndexStatusText } from '../data/dataIndexStatus';
import { mapBoundsFor } from '../data/manifests';
import type { DataIndex } from '../data/types';
import { useAppUpdateCheck } from '../update/appUpdateCheck';
import { ChatSection } from '../room/chat/ChatSection';
import { chatReferenceTarget } from '../room/chat/chatReferences';
import { useChat } from '../room/chat/useChat';
import { RoomParticipantsSection } from '../room/session/RoomParticipantsSection';
import { RoomSessionDialogs, roomStatusText } from '../room/session/RoomSessionDialogs';
import { RoomSettingsMount } from '../room/session/RoomSettingsMount';
import { RoomNameEditor, saveRoomName } from '../room/session/RoomNameEditor';
import { useRoomInviteFromAddress, useRoomSession, type JoinPreviewTarget, type RoomSessionHandles } from '../room/session/useRoomSession';
import { useActiveTaskSharing } from '../room/sharing/useActiveTaskSharing';
import { playPinTypeSound } from '../sounds/sounds';
import { useNativeIntegration } from '../integration/useNativeIntegration';
import { SetupWizardMount } from '../settings/setup/SetupWizardMount';
import { ownPositionView } from '../integration/watchScans';
import { localMapInForce, useDataIndexRefresh, useDataIndexStart } from './useDataIndex';
import { AppHeader } from './AppHeader';
import { LanguageControl } from '../settings/dialog/LanguageControl';
import { SettingsMount } from '../settings/dialog/SettingsMount';
import { SupportDialog } from '../settings/dialog/SupportDialog';
import { extractLayerCategories, spawnLayerCategories } from './layerToggles';
import { SelectionPanel } from './SelectionPanel';
import { TaskReferenceLinks } from '../tasks/ReferenceLinks';
import { TaskPanel } from '../tasks/TaskPanel';
import { useTaskTracking } from '../integration/useTaskTracking';
import { useEscapeKey } from '../foundation/useEscapeKey';
import { useSyncRef } from '../foundation/useLatestRef';
import { useMapWorkspace } from './useMapWorkspace';
import { useOutsideClick } from '../foundation/useOutsideClick';
import { usePanelFit, usePanelLayoutSave, usePanelLayoutState, useWindowWidth } from '../preferences/usePanelLayout';
import { usePreferences } from '../preferences/usePreferences';
import { useAudioUnlock, useSoundHolders, useSoundRelease } from '../sounds/useSounds';
import { useTextScale } from './useTextScale';
import { useWorkspaceUi } from './useWorkspaceUi';
import { WorkspaceMain, type MobileDrawer } from './WorkspaceMain';

export type RoomConnectionStatus = 'closed' | 'connecting' | 'connected' | 'reconnecting' | 'error';

export interface LocalAppProps {
  readonly capabilities: PlatformProfile;
}

const EMPTY: readonly never[] = Object.freeze([]);
const NO_MUTED_MEMBERS: ReadonlySet<string> = new Set();
const KEEP_MENU_OPEN = '.mobile-menu-toggle, .header-context, .header-actions, .room-menu, .modal-backdrop, .participant-menu';
const CLOSES_MENU = '.local-header, .manual-toolbar, .map-native-controls';

/** In the mobile layout the panels are drawers sized to the window. */
export function effectivePanelLayout(layout: PanelLayout, mobile: boolean, drawer: MobileDrawer, windowWidth: number): PanelLayout {
  if (!mobile) return layout;
  return {
    leftOpen: drawer === 'left',
    rightOpen: drawer === 'right',
    leftWidth: Math.min(340, windowWidth - 56),
    rightWidth: Math.min(360, windowWidth - 56),
  };
}

export function LocalApp({ capabilities }: LocalAppProps) {
  // Loaded once, in this order: the update check, the preferences, the data index.
  const updateCheck = useAppUpdateCheck();
  const latestUpdateCheck = useRef(updateCheck);
  latestUpdateCheck.current = updateCheck;
  const { preferences, updatePreferences } = usePreferences();
  const dataIndex = useDataIndexStart();

  // The mobile layout exists only in the browser; the desktop window never has one.
  const mobileLayout = useMobileLayout(capabilities.platform === 'browser');
  const [mobileDrawer, setMobileDrawer] = useState<MobileDrawer>(null);
  const [mobileMenuOpen, setMobileMenuOpen] = useState(false);
  const panels = usePanelLayoutState(mobileLayout);
  const roomHandles = useRef<RoomSessionHandles | null>(null);
  const room = useRoomSession({
    platform: capabilities.platform,
    preferences,
    updatePreferences,
    updateRequired: () => latestUpdateCheck.current.kind === 'required',
    memberLabel: preferences.language === 'ja' ? '参加者' : 'Member',
    handles: roomHandles,
  });
  const roomState = room.roomState;
  const roomConnectionStatus: RoomConnectionStatus = room.status;
  const roomDataIndex: DataIndex | null = room.roomDataIndex;

  const copy = copyFor(preferences.language);
  const language = preferences.language;
  const inRoom = roomState !== null;
  const { index, manifest } = localMapInForce(roomState?.metadata.mapId ?? preferences.selectedMapId);
  const mapBounds = mapBoundsFor(manifest.id);
  const roomConnected = inRoom || roomConnectionStatus === 'connecting' || roomConnectionStatus === 'reconnecting';

  const latestPreferences = useRef(preferences);
  const sounds = useSoundHolders(latestPreferences);
  const chat = useChat({ preferences, updatePreferences, roomState, client: room.client, sounds, mutedMemberIds: NO_MUTED_MEMBERS });
  const mobileRef = useRef(mobileLayout);
  mobileRef.current = mobileLayout;

  const closeMobileMenus = useCallback(() => {
    setMobileMenuOpen(false);
    setMobileDrawer(null);
    ui.setLanguageMenuOpen(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const onToolToggled = useCallback(() => {
    if (!mobileRef.current) return;
    setMobileDrawer(null);
    setMobileMenuOpen(false);
  }, []);

  const ws = useMapWorkspace({ preferences, updatePreferences, index, manifest, sounds, onToolToggled });
  const tasks = useTaskTracking({
    index,
    mapId: manifest.id,
    mode: preferences.defaultMode,
    language: preferences.language,
    ownName: preferences.displayName,
    selection: ws.selection,
    floorId: ws.floorId,
    disarmTool: ws.disarmTool,
  });
  const { disarmTool, setSelection } = ws;
  const selectTaskFromPanel = useCallback(
    (id: string) => {
      disarmTool();
      setSelection({ kind: 'task', id });
    },
    [disarmTool, setSelection],
  );
  const escapeFallback = useCallback(() => {
    ws.disarmTool();
    ws.clearSelection();
  }, [ws.disarmTool, ws.clearSelection]);
  const ui = useWorkspaceUi(preferences.memoMessages, preferences.setupCompleted, preferences.termsAccepted, escapeFallback);
  roomHandles.current = {
    index,
    floorId: ws.floorId,
    selection: ws.selection,
    setSelection: ws.setSelection,
    disarmTool: ws.disarmTool,
    setRoomDialog: ui.setRoomDialog,
    setRoomMenuOpen: ui.setRoomMenuOpen,
    setRoomSettingsOpen: ui.setRoomSettingsOpen,
    joinPreview: ui.joinPreview as JoinPreviewTarget | null,
    setJoinPreview: ui.setJoinPreview,
    playPinSound: (pinType) => playPinTypeSound(pinType, sounds),
  };
  useRoomInviteFromAddress(capabilities.platform, ui.setupOpen, inRoom, ui.joinPreview !== null, room.joinByInvite);
  const languageControl = useRef<HTMLElement | null>(null);
  const closeLanguageMenu = useCallback(() => ui.setLanguageMenuOpen(false), [ui.setLanguageMenuOpen]);
  const mobileOverlay = mobileLayout && (mobileMenuOpen || mobileDrawer !== null);
  const layout = effectivePanelLayout(panels.panelLayout, mobileLayout, mobileDrawer, panels.windowWidth);

  // Effects, in order: text scale, audio unlock, aerial choice (in the workspace hook), panel
  // save, window width, panel fit, the latest-value refs, fit and ripple resets (workspace),
  // the data-index hold and check, the language-menu outside click, the release at unmount, Escape.
  useTextScale(preferences.uiTextSizePercent);
  useAudioUnlock(sounds);
  usePanelLayoutSave(panels.panelLayout, mobileLayout);
  useWindowWidth(panels.setWindowWidth);
  usePanelFit(panels.panelLayout, panels.setPanelLayout, panels.windowWidth, mobileLayout);
  useSyncRef(latestPreferences, preferences);
  // Folder discovery, then the screenshot and logs loops (desktop only).
  const latestScreen = useRef({ mapId: manifest.id, index, mode: preferences.defaultMode });
  latestScreen.current = { mapId: manifest.id, index, mode: preferences.defaultMode };
  const native = useNativeIntegration({
    platform: capabilities.platform,
    screenshotFolder: preferences.screenshotFolder,
    logsFolder: preferences.logsFolder,
    logsLoopVersion: dataIndex.logsLoopVersion,
    latestPreferences,
    updatePreferences,
    latestNativeState: tasks.latestNativeState,
    patchNativeState: tasks.patchNativeState,
    flashTaskAttention: tasks.flashTaskAttention,
    currentMapId: () => latestScreen.current.mapId,
    currentIndex: () => latestScreen.current.index,
    currentMode: () => latestScreen.current.mode,
    ownMemberId: () => 'local',
    onPosition: () => playPinTypeSound('pin', sounds),
  });
  const ownPosition = ownPositionView(
    tasks.nativeState.lastSelfPosition,
    'local',
    preferences.displayName,
    preferences.color,
    native.arrivalTimes.local,
  );
  const selfPositions = useMemo(() => (ownPosition ? [ownPosition] : EMPTY), [ownPosition?.updatedAt, ownPosition?.mapId, ownPosition?.coordinate.x, ownPosition?.coordinate.y, ownPosition?.arrivalAt, preferences.displayName, preferences.color]);
  // The next-session hold and the data-index check at start; the settings data tab's Update
  // button will call the same check.
  const refreshDataIndex = useDataIndexRefresh(dataIndex, { roomDataIndex });
  useActiveTaskSharing({
    client: room.client,
    roomId: room.roomState?.metadata.roomId ?? null,
    roomMode: room.roomState?.metadata.mode ?? null,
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

  // While a drawer or the menu is open, a click on the header or the tool bar closes them.
  const rootRef = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const root = rootRef.current;
    if (!mobileOverlay || !root) return undefined;
    const onClick = (event: MouseEvent) => {
      const target = event.target;
      if (!(target instanceof Element) || target.closest(KEEP_MENU_OPEN)) return;
      if (target.closest(CLOSES_MENU)) closeMobileMenus();
    };
    root.addEventListener('click', onClick, true);
    return () => root.removeEventListener('click', onClick, true);
  }, [mobileOverlay, closeMobileMenus]);

  // The browser's click after the tap that opened the drawer would land on the dismiss layer
  // that has just appeared under the finger and close the drawer again.
  const touchSelectAt = useRef(-Infinity);
  const dismissMobileMenus = useCallback(
    (event: ReactMouseEvent) => {
      const fromTouch = (event.nativeEvent as PointerEvent).pointerType !== 'mouse';
      if (fromTouch && performance.now() - touchSelectAt.current < CLICK_SUPPRESSION_MS) return;
      closeMobileMenus();
    },
    [closeMobileMenus],
  );

  const select = ws.selectFromMap;
  const mapCallbacks = useMemo(
    () => ({
      onSelect: (id: string) => select({ kind: 'manual-pin', id }),
      onSelectTask: (id: string, markerId: string) => select({ kind: 'task', id, markerId }),
      onSelectSpawn: (id: string) => select({ kind: 'spawn', id }),
      onSelectTransit: (id: string) => select({ kind: 'transit', id }),
      onSelectExtract: (id: string) => select({ kind: 'extract', id }),
      onSelectSelfPosition: (id: string) => select({ kind: 'self-position', id } as SelectionTarget),
      onTouchSelect: () => {
        touchSelectAt.current = performance.now();
        if (mobileRef.current) {
          setMobileMenuOpen(false);
          setMobileDrawer('right');
        }
      },
    }),
    [select],
  );

  const rootStyle = {
    '--user-color': preferences.color,
    '--left-panel-width': `${layout.leftWidth}px`,
    '--right-panel-width': `${layout.rightWidth}px`,
  } as CSSProperties;

  const mapContent = (
    <>
      <MapView
        mapId={manifest.id}
        mapName={manifest.displayName}
        mapBounds={mapBounds}
        mapSource={manifest.source}
        style={ws.aerial.style}
        aerialPercent={ws.aerial.aerialPercent}
        floorId={ws.floorId}
        pins={inRoom ? room.pinsOnMap : ws.pinsOnMap}
        strokes={inRoom ? room.strokesOnMap : ws.strokesOnMap}
        spawnPoints={ws.shownSpawns}
        transitPoints={ws.shownTransits}
        extractPoints={ws.shownExtracts}
        taskMarkers={tasks.taskMarkers}
        selfPositions={selfPositions}
        selectionId={ws.selectionId}
        ripplePinIds={inRoom ? room.ripplePinIds : ws.ripplePinIds}
        armedTool={ws.armedTool}
        userColor={preferences.color}
        markerAppearance={preferences.markerAppearance}
        language={language}
        showPinOwner={preferences.showPinOwner}
        showPinTime={preferences.showPinTime}
        selfPositionLabelFont={preferences.selfPositionLabelFont}
        selfPositionLabelMaxLength={preferences.selfPositionLabelMaxLength}
        pinLabelFont={preferences.pinLabelFont}
        pinLabelMaxLength={preferences.pinLabelMaxLength}
        extractLabelFont={preferences.extractLabelFont}
        extractLabelMaxLength={preferences.extractLabelMaxLength}
        taskLabelFont={preferences.taskLabelFont}
        taskLabelMaxLength={preferences.taskLabelMaxLength}
        loadingLabel={copy.mapAssetLoading}
        unavailableLabel={copy.mapAssetUnavailable}
        aerialUnavailableLabel={copy.aerialAssetUnavailable}
        retryLabel={copy.mapAssetRetry}
        zoomInLabel={copy.zoomIn}
        zoomOutLabel={copy.zoomOut}
        fitLabel={copy.fitMap}
        fitVersion={ws.fitVersion}
        focusCoordinate={ws.focusCoordinate}
        focusVersion={ws.focusVersion}
        onCreatePin={inRoom ? room.placePin : ws.placePin}
        onCreateStroke={inRoom ? room.drawStroke : ws.drawStroke}
        onRangeDelete={inRoom ? room.deleteInRange : ws.deleteInRange}
        onDeletePin={inRoom ? room.removePin : ws.removePin}
        onDeleteStroke={inRoom ? room.removeStroke : ws.removeStroke}
        {...mapCallbacks}
      />
      <MapToolbar
        ownColor={preferences.color}
        appearance={preferences.markerAppearance}
        armedTool={ws.armedTool}
        copy={copy}
        onToggle={ws.toggleTool}
        onRangeDelete={() => ws.toggleTool('range-delete' as MapTool)}
        onUndo={inRoom ? room.undoLastOperation : ws.undoLastOperation}
        onClear={inRoom ? room.clearOwnObjects : ws.clearOwnObjects}
        canUndo={inRoom || ws.canUndo}
        hasOwnObjects={inRoom ? room.hasOwnObjects : ws.hasOwnObjects}
      />
    </>
  );

  const rightPanel = (
    <>
      <SelectionPanel
        appearance={preferences.markerAppearance}
        copy={copy}
        language={language}
        selectedPin={inRoom ? room.selectedIn(ws.selection).pin : ws.selectedPin}
        selectedStroke={inRoom ? room.selectedIn(ws.selection).stroke : ws.selectedStroke}
        selectedTask={ws.selectedTask}
        selectedTaskMarker={tasks.selectedTaskMarker}
        selectedSpawn={ws.selectedSpawn}
        selectedExtract={ws.selectedExtract}
        selectedTransit={ws.selectedTransit}
        selectedSelfPosition={null}
        selectedTaskContributors={EMPTY}
        readOnly={false}
        mapName={manifest.displayName}
        mapBounds={mapBounds}
        mapSource={manifest.source}
        floorId={ws.floorId}
        onMemoChange={inRoom ? room.updatePinMemo : ws.updatePinMemo}
        onDelete={inRoom ? room.deleteSelection : ws.deleteSelection}
        onClose={ws.clearSelection}
        renderTaskReferences={(task) => <TaskReferenceLinks task={task} copy={copy} />}
      />
      <section className="panel-section map-controls-section">
        <div className="section-heading">{copy.mapView}</div>
        <MapAppearanceControl
          aerialPercent={ws.aerial.aerialPercent}
          aerialAvailable={ws.aerial.aerialAvailable}
          blendAvailable={ws.aerial.blendAvailable}
          language={language}
          title={copy.mapView}
          illustrationLabel={copy.illustration}
          aerialLabel={copy.aerial}
          unavailableLabel={copy.aerialAssetUnavailable}
          onChange={ws.changeAerial}
        />
        <FloorControl copy={copy} language={language} floors={manifest.floors} floorId={ws.floorId} onChange={ws.changeFloor} />
      </section>
      <LayerToggleSection
        language={language}
        appearance={preferences.markerAppearance}
        copy={copy}
        title={copy.extract}
        kind="extract"
        categories={extractLayerCategories}
        visibility={ws.extractVisibility}
        hasData={ws.hasData.extract}
        enabled={ws.extractLayerEnabled}
        onToggle={(category) => ws.toggleLayer('extract', category)}
        onEnabledChange={(enabled) => ws.setLayerEnabled('extract', enabled)}
        unavailableTransitCount={ws.heldBack.transits}
      />
      <LayerToggleSection
        language={language}
        appearance={preferences.markerAppearance}
        copy={copy}
        title={copy.spawn}
        kind="spawn"
        categories={spawnLayerCategories}
        visibility={ws.spawnVisibility}
        hasData={ws.hasData.spawn}
        enabled={ws.spawnLayerEnabled}
        onToggle={(category) => ws.toggleLayer('spawn', category)}
        onEnabledChange={(enabled) => ws.setLayerEnabled('spawn', enabled)}
        unavailableSpawnCount={ws.heldBack.spawns}
      />
      <TaskPanel
        copy={copy}
        language={language}
        tasks={tasks.records}
        catalog={tasks.catalog}
        onSelect={selectTaskFromPanel}
        onTransition={tasks.transitionTask}
      />
    </>
  );

  return (
    <div
      ref={rootRef}
      className="local-app"
      style={rootStyle}
      data-platform={capabilities.platform}
      data-mobile={mobileLayout ? '' : undefined}
      data-armed-tool={ws.armedTool ?? 'none'}
      // Until the settings data tab is part of the build, the status is readable here.
      data-data-index-status={dataIndex.dataIndexStatus.kind}
      data-data-index-status-text={dataIndexStatusText(dataIndex.dataIndexStatus, copy)}
    >
      <AppHeader
        copy={copy}
        language={language}
        capabilities={capabilities}
        updateCheck={{ ...updateCheck, roomConnected }}
        maps={index.mapManifests}
        currentMapId={manifest.id}
        onMapChange={(mapId) => {
          if (!inRoom) return ws.changeMap(mapId);
          // The view follows the next state; shared pins and strokes go with the old map.
          if (room.isLeader && mapId !== roomState?.metadata.mapId && window.confirm(copy.roomMapChangeConfirm)) {
            room.client.current?.updateRoom({ mapId });
          }
        }}
        mapLocked={inRoom && !room.isLeader}
        onRoomTitle={() => {
          if (room.isLeader) ui.setRoomTitleEditing(true);
          else ui.setRoomSettingsOpen(true);
        }}
        roomTitleEditor={
          inRoom && ui.roomTitleEditing ? (
            <RoomNameEditor
              name={roomState?.metadata.name ?? ''}
              label={copy.roomName}
              onClose={() => ui.setRoomTitleEditing(false)}
              onSave={(name) => saveRoomName(name, room.client.current ? (value) => room.client.current!.updateRoom({ name: value }) : null)}
            />
          ) : undefined
        }
        defaultMode={preferences.defaultMode}
        inRoom={inRoom}
        roomName={roomState?.metadata.name}
        roomStatusText={roomStatusText(roomConnectionStatus, copy)}
        onLeaveRoom={() => {
          ui.setRoomMenuOpen(false);
          if (window.confirm(copy.leaveConfirm)) room.leaveRoom();
        }}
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
            mobileLayout={mobileLayout}
            open={ui.languageMenuOpen}
            onToggle={() => ui.setLanguageMenuOpen((open) => !open)}
            onChoose={(chosen) => {
              updatePreferences({ language: chosen });
              ui.setLanguageMenuOpen(false);
            }}
            containerRef={languageControl}
          />
        }
        mobileLayout={mobileLayout}
        mobileMenuOpen={mobileMenuOpen}
        onToggleMobileMenu={() => {
          setMobileMenuOpen((open) => !open);
          setMobileDrawer(null);
        }}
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
        mobileDrawer={mobileDrawer}
        mobileOverlay={mobileOverlay}
        armedTool={ws.armedTool}
        onDockCommunication={() => {
          ws.disarmTool();
          setMobileMenuOpen(false);
          setMobileDrawer((drawer) => (drawer === 'left' ? null : 'left'));
        }}
        onDockMap={() => {
          ws.disarmTool();
          setMobileDrawer(null);
          setMobileMenuOpen(false);
        }}
        onDockDisplay={() => {
          ws.disarmTool();
          setMobileMenuOpen(false);
          setMobileDrawer((drawer) => (drawer === 'right' ? null : 'right'));
        }}
        onCloseMobileMenus={dismissMobileMenus}
        mapContent={mapContent}
        leftPanel={
          <>
            <RoomParticipantsSection copy={copy} platform={capabilities.platform} preferences={preferences} session={room} handles={roomHandles} />
            <ChatSection
              copy={copy}
              preferences={preferences}
              chat={chat}
              mutedMemberIds={NO_MUTED_MEMBERS}
              mobileLayout={mobileLayout}
              onReferenceClick={(reference) => {
                const scope = {
                  pins: inRoom ? room.pins : ws.objects.pins,
                  taskIdsOnMap: new Set(tasks.taskMarkers.map((marker) => marker.taskId)),
                  mapId: manifest.id,
                };
                const target = chatReferenceTarget(reference, scope, copy, language);
                if (target.kind === 'feedback') return chat.setFeedback(target.text);
                chat.setFeedback('');
                ws.setSelection(target.selection);
              }}
            />
          </>
        }
        rightPanel={rightPanel}
      />
      <RoomSessionDialogs
        copy={copy}
        session={room}
        preferences={preferences}
        index={index}
        currentMapId={manifest.id}
        roomDialog={ui.roomDialog}
        onCloseRoomDialog={() => ui.setRoomDialog(null)}
        joinPreview={ui.joinPreview as JoinPreviewTarget | null}
      />
      <RoomSettingsMount
        copy={copy}
        session={room}
        index={index}
        platform={capabilities.platform}
        uiLanguage={language}
        open={ui.roomSettingsOpen}
        onClose={() => ui.setRoomSettingsOpen(false)}
      />
      <SettingsMount
        open={ui.settingsOpen}
        copy={copy}
        preferences={preferences}
        updatePreferences={updatePreferences}
        capabilities={capabilities}
        update={{ ...updateCheck, roomConnected }}
        tab={ui.settingsTab}
        onTab={ui.setSettingsTab}
        onClose={() => ui.setSettingsOpen(false)}
        native={native}
        nativeState={tasks.nativeState}
        dataIndexStatus={dataIndex.dataIndexStatus}
        index={index}
        refreshDataIndex={refreshDataIndex}
        sounds={sounds}
        patchNativeState={tasks.patchNativeState}
      />
      {ui.supportOpen && <SupportDialog copy={copy} onClose={() => ui.setSupportOpen(false)} />}
      <SetupWizardMount
        profile={capabilities}
        preferences={preferences}
        updatePreferences={updatePreferences}
        ui={ui}
        discoveredFolders={native.discoveredFolders}
        chooseFolder={native.chooseFolder}
        applyFolderSelection={native.applyFolderSelection}
      />
    </div>
  );
}
