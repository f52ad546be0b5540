// The map stage: the map view and its tool bar, fed by the workspace source in force.
import { useMemo } from 'react';
import type { Copy } from '../text/copy';
import type { LocalPreferences } from '../preferences/preferences';
import { MapToolbar } from '../map/controls/MapToolbar';
import '../map/controls/controls.css';
import { mapBoundsFor } from '../data/manifests';
import { MapView } from '../map/MapView';
import type { MapStyle, MapTool, MapPoint, SelectionTarget } from '../map/mapTypes';
import type { WorkspaceSource } from './workspaceSource';

export interface MapStageProps {
  readonly source: WorkspaceSource;
  readonly preferences: LocalPreferences;
  readonly copy: Copy;
  readonly style: MapStyle;
  readonly aerialPercent: number;
  readonly floorId: string;
  readonly shownSpawns: MapViewPoints['spawnPoints'];
  readonly shownTransits: MapViewPoints['transitPoints'];
  readonly shownExtracts: MapViewPoints['extractPoints'];
  readonly selectionId: string | null;
  readonly armedTool: MapTool | null;
  readonly fitVersion: number;
  readonly focusCoordinate: MapPoint | null;
  readonly focusVersion: number;
  readonly onToggleTool: (tool: MapTool) => void;
  readonly onSelect: (target: SelectionTarget) => void;
  /** Ctrl-click on a pin or a task marker: a reference for the chat. */
  readonly onReferencePin: (pinId: string) => void;
  readonly onReferenceTask: (taskId: string) => void;
  /** A tap that selected something (the mobile layout opens the display drawer). */
  readonly onTouchSelect: () => void;
}

type MapViewPoints = Required<Pick<Parameters<typeof MapView>[0], 'spawnPoints' | 'transitPoints' | 'extractPoints'>>;

export function MapStage(props: MapStageProps) {
  const { source, preferences, copy, onSelect } = props;
  const manifest = source.manifest;
  const mapBounds = mapBoundsFor(manifest.id);
  const selectHandlers = useMemo(
    () => ({
      onSelect: (id: string) => onSelect({ kind: 'manual-pin', id }),
      onSelectTask: (id: string, markerId: string) => onSelect({ kind: 'task', id, markerId }),
      onSelectSpawn: (id: string) => onSelect({ kind: 'spawn', id }),
      onSelectTransit: (id: string) => onSelect({ kind: 'transit', id }),
      onSelectExtract: (id: string) => onSelect({ kind: 'extract', id }),
      onSelectSelfPosition: (id: string) => onSelect({ kind: 'self-position', id }),
    }),
    [onSelect],
  );
  const text = useMemo(
    () => ({
      loading: copy.mapAssetLoading,
      unavailable: copy.mapAssetUnavailable,
      aerialUnavailable: copy.aerialAssetUnavailable,
      retry: copy.mapAssetRetry,
      zoomIn: copy.zoomIn,
      zoomOut: copy.zoomOut,
      fit: copy.fitMap,
    }),
    [copy],
  );
  return (
    <>
      <MapView
        mapId={manifest.id}
        mapName={manifest.displayName}
        mapBounds={mapBounds}
        mapSource={manifest.source}
        style={props.style}
        aerialPercent={props.aerialPercent}
        floorId={props.floorId}
        pins={source.pinsOnMap}
        strokes={source.strokesOnMap}
        spawnPoints={props.shownSpawns}
        transitPoints={props.shownTransits}
        extractPoints={props.shownExtracts}
        taskMarkers={source.taskMarkers}
        selfPositions={source.selfPositions}
        selectionId={props.selectionId}
        ripplePinIds={source.ripplePinIds}
        armedTool={props.armedTool}
        userColor={preferences.color}
        markerAppearance={preferences.markerAppearance}
        language={preferences.language}
        showPinOwner={preferences.showPinOwner}
        showPinTime={preferences.showPinTime}
        labels={preferences}
        text={text}
        fitVersion={props.fitVersion}
        focusCoordinate={props.focusCoordinate}
        focusVersion={props.focusVersion}
        onCreatePin={source.placePin}
        onCreateStroke={source.drawStroke}
        onRangeDelete={source.deleteInRange}
        onDeletePin={source.removePin}
        onDeleteStroke={source.removeStroke}
        onReferencePin={props.onReferencePin}
        onReferenceTask={props.onReferenceTask}
        onTouchSelect={props.onTouchSelect}
        {...selectHandlers}
      />
      {source.operationNotice ? (
        <div className="map-operation-notice" role="alert">
          {source.operationNotice}
        </div>
      ) : null}
      <MapToolbar
        ownColor={source.ownColor}
        appearance={preferences.markerAppearance}
        armedTool={props.armedTool}
        copy={copy}
        onToggle={props.onToggleTool}
        onRangeDelete={() => props.onToggleTool('range-delete')}
        onUndo={source.undoLastOperation}
        onClear={source.clearOwnObjects}
        canUndo={source.canUndo}
        hasOwnObjects={source.hasOwnObjects}
      />
    </>
  );
}
