// The display panel: the selection card, the map display controls, the layer sections and
// the task panel, fed by the workspace source in force.
import { useMemo } from 'react';
import type { Copy } from '../text/copy';
import type { LocalPreferences } from '../preferences/preferences';
import { mapBoundsFor } from '../data/manifests';
import { FloorControl } from '../map/controls/FloorControl';
import { LayerToggleSection } from '../map/controls/LayerToggleSection';
import { MapAppearanceControl } from '../map/controls/MapAppearanceControl';
import type { SelectionTarget } from '../map/mapTypes';
import { SelectionPanel } from './SelectionPanel';
import { extractLayerCategories, spawnLayerCategories } from './layerToggles';
import type { WorkspaceView } from './useWorkspaceView';
import { ExtractConditionSources, TaskReferenceLinks } from '../tasks/ReferenceLinks';
import { TaskPanel } from '../tasks/TaskPanel';
import type { TaskAction, TaskRecord } from '../tasks/taskRecords';
import { selectedPositionOf, selectedTaskMarkerOf } from './selectionLookups';
import type { WorkspaceSource } from './workspaceSource';

export interface DisplayPanelProps {
  readonly source: WorkspaceSource;
  readonly view: WorkspaceView;
  readonly selection: SelectionTarget | null;
  readonly preferences: LocalPreferences;
  readonly copy: Copy;
  readonly records: readonly TaskRecord[];
  readonly catalog: Parameters<typeof TaskPanel>[0]['catalog'];
  readonly onSelectTask: (taskId: string) => void;
  readonly onTransitionTask: (taskId: string, action: TaskAction) => void;
  readonly onCloseSelection: () => void;
}

export function DisplayPanel({
  source,
  view: ws,
  selection,
  preferences,
  copy,
  records,
  catalog,
  onSelectTask,
  onTransitionTask,
  onCloseSelection,
}: DisplayPanelProps) {
  const language = preferences.language;
  const manifest = source.manifest;
  const selectedPin =
    selection?.kind === 'manual-pin' ? (source.pins.find((pin) => pin.pinId === selection.id) ?? null) : null;
  const selectedStroke =
    selection?.kind === 'stroke' ? (source.strokes.find((stroke) => stroke.strokeId === selection.id) ?? null) : null;
  const selectedTask =
    selection?.kind === 'task'
      ? (source.index.tasks.find((task) => task.taskId === selection.id && task.modes.includes(source.mode)) ?? null)
      : null;
  const {
    extractVisibility,
    extractLayerEnabled,
    spawnVisibility,
    spawnLayerEnabled,
    heldBack,
    hasData,
    toggleLayer,
    setLayerEnabled,
    aerial,
    changeAerial,
    floorId,
    changeFloor,
  } = ws;
  const appearance = preferences.markerAppearance;
  const floors = manifest.floors;
  // What a new pin or selection leaves as it was is not drawn again: the map controls, the layers and the tasks.
  const controls = useMemo(
    () => (
      <section className="panel-section map-controls-section">
        <div className="section-heading">{copy.mapView}</div>
        <MapAppearanceControl
          aerialPercent={aerial.aerialPercent}
          aerialAvailable={aerial.aerialAvailable}
          blendAvailable={aerial.blendAvailable}
          language={language}
          title={copy.mapView}
          illustrationLabel={copy.illustration}
          aerialLabel={copy.aerial}
          unavailableLabel={copy.aerialAssetUnavailable}
          onChange={changeAerial}
        />
        <FloorControl copy={copy} language={language} floors={floors} floorId={floorId} onChange={changeFloor} />
      </section>
    ),
    [copy, language, aerial, changeAerial, floors, floorId, changeFloor],
  );
  const layers = useMemo(() => {
    const layerSections = [
      {
        kind: 'extract',
        title: copy.extract,
        categories: extractLayerCategories,
        visibility: extractVisibility,
        enabled: extractLayerEnabled,
        unavailableTransitCount: heldBack.transits,
      },
      {
        kind: 'spawn',
        title: copy.spawn,
        categories: spawnLayerCategories,
        visibility: spawnVisibility,
        enabled: spawnLayerEnabled,
        unavailableSpawnCount: heldBack.spawns,
      },
    ] as const;
    return layerSections.map(({ kind, ...section }) => (
      <LayerToggleSection
        key={kind}
        language={language}
        appearance={appearance}
        copy={copy}
        kind={kind}
        {...section}
        hasData={hasData[kind]}
        onToggle={(category) => toggleLayer(kind, category)}
        onEnabledChange={(enabled) => setLayerEnabled(kind, enabled)}
      />
    ));
  }, [
    copy,
    language,
    appearance,
    extractVisibility,
    extractLayerEnabled,
    spawnVisibility,
    spawnLayerEnabled,
    heldBack,
    hasData,
    toggleLayer,
    setLayerEnabled,
  ]);
  const taskPanel = useMemo(
    () => (
      <TaskPanel
        copy={copy}
        language={language}
        tasks={records}
        catalog={catalog}
        onSelect={onSelectTask}
        onTransition={onTransitionTask}
      />
    ),
    [copy, language, records, catalog, onSelectTask, onTransitionTask],
  );
  return (
    <>
      <SelectionPanel
        appearance={preferences.markerAppearance}
        copy={copy}
        language={language}
        selectedPin={selectedPin}
        selectedStroke={selectedStroke}
        selectedTask={selectedTask}
        selectedTaskMarker={selectedTaskMarkerOf(source.taskMarkers, selection, ws.floorId)}
        selectedSpawn={ws.selectedSpawn}
        selectedExtract={ws.selectedExtract}
        selectedTransit={ws.selectedTransit}
        selectedSelfPosition={selectedPositionOf(source.selfPositions, selection)}
        selectedTaskContributors={selectedTask ? source.taskContributors(selectedTask.taskId) : []}
        readOnly={selectedPin !== null && !source.mayEditPin(selectedPin.pinId)}
        mapName={manifest.displayName}
        mapBounds={mapBoundsFor(manifest.id)}
        mapSource={manifest.source}
        floorId={ws.floorId}
        onMemoChange={source.updatePinMemo}
        onDelete={source.deleteSelection}
        onClose={onCloseSelection}
        renderTaskReferences={(task) => <TaskReferenceLinks task={task} copy={copy} />}
        renderExtractSources={(extract) => <ExtractConditionSources extract={extract} copy={copy} />}
      />
      {controls}
      {layers}
      {taskPanel}
    </>
  );
}
