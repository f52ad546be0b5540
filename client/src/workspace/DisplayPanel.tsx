// The display panel: the selection card, the map display controls, the layer sections and
// the task panel, fed by the workspace source in force.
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
  const layerSections = [
    {
      kind: 'extract',
      title: copy.extract,
      categories: extractLayerCategories,
      visibility: ws.extractVisibility,
      enabled: ws.extractLayerEnabled,
      unavailableTransitCount: ws.heldBack.transits,
    },
    {
      kind: 'spawn',
      title: copy.spawn,
      categories: spawnLayerCategories,
      visibility: ws.spawnVisibility,
      enabled: ws.spawnLayerEnabled,
      unavailableSpawnCount: ws.heldBack.spawns,
    },
  ] as const;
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
        <FloorControl
          copy={copy}
          language={language}
          floors={manifest.floors}
          floorId={ws.floorId}
          onChange={ws.changeFloor}
        />
      </section>
      {layerSections.map(({ kind, ...section }) => (
        <LayerToggleSection
          key={kind}
          language={language}
          appearance={preferences.markerAppearance}
          copy={copy}
          kind={kind}
          {...section}
          hasData={ws.hasData[kind]}
          onToggle={(category) => ws.toggleLayer(kind, category)}
          onEnabledChange={(enabled) => ws.setLayerEnabled(kind, enabled)}
        />
      ))}
      <TaskPanel
        copy={copy}
        language={language}
        tasks={records}
        catalog={catalog}
        onSelect={onSelectTask}
        onTransition={onTransitionTask}
      />
    </>
  );
}
