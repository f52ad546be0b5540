// What the map shows, the same in LOCAL and in a Room: the floor per map, the layer toggles, the aerial choice, the
// fit and focus signals, the points of the data in force that pass the toggles, and the look-ups of the selection
// among them.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { DataIndex, GameMode, MapManifest } from '../data/types';
import { nextAerialChoice, resolveAerialPercent, type AerialChoice } from '../map/mapLayers';
import type { MapPoint } from '../map/mapTypes';
import type { LocalPreferences } from '../preferences/preferences';
import {
  extractLayerDefaults,
  sectionEnabledChange,
  spawnLayerDefaults,
  toggleCategory,
  type LayerVisibility,
} from './layerToggles';
import type { SelectionInForce } from './useSelection';

export interface WorkspaceViewInput {
  readonly preferences: LocalPreferences;
  readonly index: DataIndex;
  readonly manifest: MapManifest;
  /** The mode in force: the Room's inside a Room, else the default mode. */
  readonly mode: GameMode;
  readonly pick: SelectionInForce;
}

export function useWorkspaceView(input: WorkspaceViewInput) {
  const { preferences, index, manifest, mode, pick } = input;
  const latest = useRef(input);
  latest.current = input;
  const mapId = manifest.id;
  const { setArmedTool, selection } = pick;
  const [floorByMap, setFloorByMap] = useState<Readonly<Record<string, string>>>({});
  // Starts as the choice the first render's resolution leaves, so the effect that follows it changes nothing.
  const [aerialChoice, setAerialChoice] = useState<AerialChoice | null>(() =>
    nextAerialChoice(null, resolveAerialPercent(manifest, {}, null, preferences.defaultMapAerialPercent)),
  );
  const [spawnLayerEnabled, setSpawnLayerEnabled] = useState(true);
  const [extractLayerEnabled, setExtractLayerEnabled] = useState(true);
  const [spawnVisibility, setSpawnVisibility] = useState<LayerVisibility>(spawnLayerDefaults);
  const [extractVisibility, setExtractVisibility] = useState<LayerVisibility>(extractLayerDefaults);
  const [fitVersion, setFitVersion] = useState(0);
  const [focus, setFocus] = useState<{ coordinate: MapPoint | null; version: number }>({
    coordinate: null,
    version: 0,
  });

  const floorId = floorByMap[mapId] ?? manifest.floors[0]?.id ?? '';
  const defaultAerial = preferences.defaultMapAerialPercent;
  const aerial = useMemo(
    () => resolveAerialPercent(manifest, floorByMap, aerialChoice, defaultAerial),
    [manifest, floorByMap, aerialChoice, defaultAerial],
  );

  const requestMapFit = useCallback(() => setFitVersion((version) => version + 1), []);
  /** Moves the view to a point without changing the zoom. */
  const focusOn = useCallback(
    (coordinate: MapPoint) => setFocus((current) => ({ coordinate, version: current.version + 1 })),
    [],
  );

  const changeFloor = useCallback(
    (nextFloorId: string) => {
      setArmedTool(null);
      const current = latest.current.manifest.id;
      setFloorByMap((map) => (map[current] === nextFloorId ? map : { ...map, [current]: nextFloorId }));
    },
    [setArmedTool],
  );

  const changeAerial = useCallback(
    (share: number) => {
      setArmedTool(null);
      setAerialChoice({ scope: aerialScopeRef.current, aerialPercent: share });
    },
    [setArmedTool],
  );
  const aerialScopeRef = useRef(aerial.scope);
  aerialScopeRef.current = aerial.scope;

  const toggleLayer = useCallback(
    (kind: 'spawn' | 'extract', category: string) => {
      setArmedTool(null);
      (kind === 'spawn' ? setSpawnVisibility : setExtractVisibility)((visibility) =>
        toggleCategory(visibility, category),
      );
    },
    [setArmedTool],
  );

  const setLayerEnabled = useCallback(
    (kind: 'spawn' | 'extract', enabled: boolean) => {
      setArmedTool(null);
      (kind === 'spawn' ? setSpawnLayerEnabled : setExtractLayerEnabled)(enabled);
      (kind === 'spawn' ? setSpawnVisibility : setExtractVisibility)((visibility) =>
        sectionEnabledChange(visibility, enabled),
      );
    },
    [setArmedTool],
  );

  // The remembered aerial choice follows the scope of the map, floor and default share.
  useEffect(() => {
    setAerialChoice((current) => nextAerialChoice(current, aerial));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the choice follows the two values, not a new object holding them
  }, [aerial.scope, aerial.aerialPercent]);

  // A new map is fitted anew; map, floor or style changes drop the focus request.
  const firstMap = useRef(true);
  useEffect(() => {
    if (firstMap.current) {
      firstMap.current = false;
      return;
    }
    requestMapFit();
  }, [mapId, requestMapFit]);
  useEffect(() => {
    setFocus((current) => (current.coordinate === null ? current : { coordinate: null, version: current.version }));
  }, [mapId, floorId, aerial.style]);

  // Lists handed to the map keep their identity across unrelated renders.
  const shownSpawns = useMemo(
    () =>
      index.spawnPoints.filter(
        (p) => p.mapId === mapId && p.modes.includes(mode) && spawnVisibility[p.category] === true,
      ),
    [index, mapId, mode, spawnVisibility],
  );
  const shownTransits = useMemo(
    () =>
      extractVisibility.transit === true
        ? index.transitPoints.filter((p) => p.mapId === mapId && p.modes.includes(mode))
        : [],
    [index, mapId, mode, extractVisibility],
  );
  const shownExtracts = useMemo(
    () =>
      index.extractPoints.filter(
        (p) => p.mapId === mapId && p.modes.includes(mode) && extractVisibility[p.category] === true,
      ),
    [index, mapId, mode, extractVisibility],
  );
  const heldBack = useMemo(
    () => ({
      transits: index.unavailableTransits.filter((t) => t.mapId === mapId && t.modes.includes(mode)).length,
      spawns: index.unavailableSpawnCounts?.find((entry) => entry.mapId === mapId && entry.mode === mode)?.count ?? 0,
    }),
    [index, mapId, mode],
  );
  const hasData = useMemo(
    () => ({
      extract:
        index.extractPoints.some((p) => p.mapId === mapId && p.modes.includes(mode)) ||
        index.transitPoints.some((p) => p.mapId === mapId && p.modes.includes(mode)),
      spawn: index.spawnPoints.some((p) => p.mapId === mapId && p.modes.includes(mode)),
    }),
    [index, mapId, mode],
  );

  // Look-ups of the selection panel among the points shown.
  const selectedSpawn =
    selection?.kind === 'spawn' ? (shownSpawns.find((p) => p.spawnId === selection.id) ?? null) : null;
  const selectedTransit =
    selection?.kind === 'transit' ? (shownTransits.find((p) => p.transitId === selection.id) ?? null) : null;
  const selectedExtract =
    selection?.kind === 'extract' ? (index.extractPoints.find((p) => p.extractId === selection.id) ?? null) : null;
  const selectedTask =
    selection?.kind === 'task'
      ? (index.tasks.find((task) => task.taskId === selection.id && task.modes.includes(mode)) ?? null)
      : null;

  const selectionId = selection?.id ?? null;
  const focusCoordinate = focus.coordinate;
  const focusVersion = focus.version;
  return useMemo(
    () => ({
      selectionId,
      floorId,
      floorByMap,
      changeFloor,
      aerial,
      changeAerial,
      spawnLayerEnabled,
      extractLayerEnabled,
      spawnVisibility,
      extractVisibility,
      toggleLayer,
      setLayerEnabled,
      fitVersion,
      requestMapFit,
      focusOn,
      focusCoordinate,
      focusVersion,
      shownSpawns,
      shownTransits,
      shownExtracts,
      heldBack,
      hasData,
      selectedSpawn,
      selectedTransit,
      selectedExtract,
      selectedTask,
    }),
    [
      selectionId,
      floorId,
      floorByMap,
      changeFloor,
      aerial,
      changeAerial,
      spawnLayerEnabled,
      extractLayerEnabled,
      spawnVisibility,
      extractVisibility,
      toggleLayer,
      setLayerEnabled,
      fitVersion,
      requestMapFit,
      focusOn,
      focusCoordinate,
      focusVersion,
      shownSpawns,
      shownTransits,
      shownExtracts,
      heldBack,
      hasData,
      selectedSpawn,
      selectedTransit,
      selectedExtract,
      selectedTask,
    ],
  );
}
export type WorkspaceView = ReturnType<typeof useWorkspaceView>;
