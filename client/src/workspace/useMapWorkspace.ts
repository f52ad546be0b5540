// The map workspace of the root: LOCAL objects with undo, the floor per map, the layer
// toggles, the aerial choice and the fit, focus and ripple signals. The selection and the
// armed tool come in from `useSelection`, shared with the Room session.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { DataIndex, MapManifest } from '../data/types';
import { newLocalId } from '../foundation/identifiers';
import type { LocalPreferences } from '../preferences/preferences';
import { useRipples } from '../foundation/useRipples';
import { playPinTypeSound, type SoundHolders } from '../sounds/sounds';
import { withFloor } from '../map/coordinates';
import { nextAerialChoice, resolveAerialPercent, type AerialChoice } from '../map/mapLayers';
import type { GameMode } from '../data/types';
import type { ManualPin, MapPoint, Stroke } from '../map/mapTypes';
import {
  extractLayerDefaults,
  sectionEnabledChange,
  spawnLayerDefaults,
  toggleCategory,
  type LayerVisibility,
} from './layerToggles';
import * as local from './localObjects';
import type { PreferencesPatch } from '../preferences/usePreferences';
import type { SelectionState } from './useSelection';

export interface MapWorkspaceInput {
  readonly preferences: LocalPreferences;
  readonly updatePreferences: (patch: PreferencesPatch) => void;
  readonly index: DataIndex;
  readonly manifest: MapManifest;
  /** The mode in force: the Room's inside a Room, else the default mode. */
  readonly mode: GameMode;
  readonly sounds: SoundHolders;
  readonly pick: SelectionState;
}

export function useMapWorkspace(input: MapWorkspaceInput) {
  const { preferences, updatePreferences, index, manifest, sounds, mode, pick } = input;
  const latest = useRef(input);
  latest.current = input;
  const mapId = manifest.id;
  const { setArmedTool, selection, setSelection, clearSelectionOf, selectionRef } = pick;
  const [objects, setObjects] = useState<local.LocalObjects>(local.emptyLocalObjects);
  const [floorByMap, setFloorByMap] = useState<Readonly<Record<string, string>>>({});
  const [aerialChoice, setAerialChoice] = useState<AerialChoice | null>(null);
  const [spawnLayerEnabled, setSpawnLayerEnabled] = useState(true);
  const [extractLayerEnabled, setExtractLayerEnabled] = useState(true);
  const [spawnVisibility, setSpawnVisibility] = useState<LayerVisibility>(spawnLayerDefaults);
  const [extractVisibility, setExtractVisibility] = useState<LayerVisibility>(extractLayerDefaults);
  const ripples = useRipples();
  const { ripple, clear: clearRipples } = ripples;
  const [fitVersion, setFitVersion] = useState(0);
  const [focus, setFocus] = useState<{ coordinate: MapPoint | null; version: number }>({
    coordinate: null,
    version: 0,
  });

  const floorId = floorByMap[mapId] ?? manifest.floors[0]?.id ?? '';
  const aerial = resolveAerialPercent(manifest, floorByMap, aerialChoice, preferences.defaultMapAerialPercent);

  const requestMapFit = useCallback(() => setFitVersion((version) => version + 1), []);
  /** Moves the view to a point without changing the zoom. */
  const focusOn = useCallback(
    (coordinate: MapPoint) => setFocus((current) => ({ coordinate, version: current.version + 1 })),
    [],
  );

  const rippleNewPin = useCallback(
    (pin: ManualPin) => {
      ripple(pin.pinId);
      playPinTypeSound(pin.type, sounds);
    },
    [ripple, sounds],
  );

  const placePin = useCallback(
    (point: MapPoint, type: string) => {
      const { preferences: prefs, manifest: current } = latest.current;
      const floor = floorByMapRef.current[current.id] ?? current.floors[0]?.id ?? '';
      const pin: ManualPin = {
        pinId: newLocalId('local-pin'),
        mapId: current.id,
        type: type,
        coordinate: withFloor(point, floor),
        memo: '',
        createdAt: new Date().toISOString(),
        ownerDisplayName: prefs.displayName,
        ownerColor: prefs.color,
      };
      setObjects((state) => local.addPin(state, pin));
      setSelection({ kind: 'manual-pin', id: pin.pinId });
      rippleNewPin(pin);
      setArmedTool(null);
    },
    [rippleNewPin, setArmedTool, setSelection],
  );

  const drawStroke = useCallback(
    (points: readonly MapPoint[]) => {
      if (points.length < 2) return;
      const { preferences: prefs, manifest: current } = latest.current;
      const floor = floorByMapRef.current[current.id] ?? current.floors[0]?.id ?? '';
      const stroke: Stroke = {
        strokeId: newLocalId('local-stroke'),
        mapId: current.id,
        points: points.map((point) => withFloor(point, floor)),
        createdAt: new Date().toISOString(),
        ownerDisplayName: prefs.displayName,
        ownerColor: prefs.color,
      };
      setObjects((state) => local.addStroke(state, stroke));
      // The pen stays armed so the next stroke can follow at once.
      setSelection({ kind: 'stroke', id: stroke.strokeId });
    },
    [setSelection],
  );

  const removePin = useCallback(
    (pinId: string) => {
      setObjects((state) => local.removePin(state, pinId));
      clearSelectionOf(pinId);
      setArmedTool(null);
    },
    [clearSelectionOf, setArmedTool],
  );

  const removeStroke = useCallback(
    (strokeId: string) => {
      setObjects((state) => local.removeStroke(state, strokeId));
      clearSelectionOf(strokeId);
      setArmedTool(null);
    },
    [clearSelectionOf, setArmedTool],
  );

  const objectsRef = useRef(objects);
  objectsRef.current = objects;
  const floorByMapRef = useRef(floorByMap);
  floorByMapRef.current = floorByMap;

  const deleteSelection = useCallback(() => {
    const current = selectionRef.current;
    if (!current) return;
    if (current.kind === 'manual-pin' && objectsRef.current.pins.some((pin) => pin.pinId === current.id))
      removePin(current.id);
    else if (current.kind === 'stroke' && objectsRef.current.strokes.some((stroke) => stroke.strokeId === current.id))
      removeStroke(current.id);
  }, [removePin, removeStroke, selectionRef]);

  const clearOwnObjects = useCallback(() => {
    const { pins, strokes } = objectsRef.current;
    if (pins.length === 0 && strokes.length === 0) return;
    setObjects((state) => local.clearAll(state));
    setSelection(null);
    setArmedTool(null);
  }, [setArmedTool, setSelection]);

  const deleteInRange = useCallback(
    (a: MapPoint, b: MapPoint) => {
      const current = latest.current.manifest.id;
      setObjects((state) => local.deleteInRange(state, current, a, b));
      setSelection(null);
      setArmedTool(null);
    },
    [setArmedTool, setSelection],
  );

  const undoLastOperation = useCallback(() => {
    if (objectsRef.current.undoStack.length === 0) return;
    setObjects((state) => local.undo(state));
    setSelection(null);
    setArmedTool(null);
  }, [setArmedTool, setSelection]);

  const updatePinMemo = useCallback(
    (text: string) => {
      const current = selectionRef.current;
      if (!current || current.kind !== 'manual-pin') return;
      setObjects((state) => local.setPinMemo(state, current.id, text));
    },
    [selectionRef],
  );

  const changeMap = useCallback(
    (nextMapId: string) => {
      if (nextMapId === latest.current.manifest.id) return;
      setArmedTool(null);
      updatePreferences({ selectedMapId: nextMapId });
      setSelection(null);
      clearRipples();
      requestMapFit();
    },
    [setArmedTool, updatePreferences, setSelection, clearRipples, requestMapFit],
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

  // A new map is fitted anew; map, floor or style changes drop ripples and the focus request.
  const firstMap = useRef(true);
  useEffect(() => {
    if (firstMap.current) {
      firstMap.current = false;
      return;
    }
    requestMapFit();
  }, [mapId, requestMapFit]);
  useEffect(() => {
    clearRipples();
    setFocus((current) => (current.coordinate === null ? current : { coordinate: null, version: current.version }));
  }, [mapId, floorId, aerial.style, clearRipples]);

  // Lists handed to the map keep their identity across unrelated renders.
  const pinsOnMap = useMemo(() => objects.pins.filter((pin) => pin.mapId === mapId), [objects.pins, mapId]);
  const strokesOnMap = useMemo(
    () => objects.strokes.filter((stroke) => stroke.mapId === mapId),
    [objects.strokes, mapId],
  );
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

  // Look-ups of the selection panel.
  const selectedPin =
    selection?.kind === 'manual-pin' ? (objects.pins.find((pin) => pin.pinId === selection.id) ?? null) : null;
  const selectedStroke =
    selection?.kind === 'stroke' ? (objects.strokes.find((stroke) => stroke.strokeId === selection.id) ?? null) : null;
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
  const selectionId = selectedPin?.pinId ?? selectedStroke?.strokeId ?? selection?.id ?? null;

  return {
    selectionId,
    objects,
    canUndo: objects.undoStack.length > 0,
    hasOwnObjects: objects.pins.length > 0 || objects.strokes.length > 0,
    placePin,
    drawStroke,
    removePin,
    removeStroke,
    deleteSelection,
    clearOwnObjects,
    deleteInRange,
    undoLastOperation,
    updatePinMemo,
    changeMap,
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
    ripplePinIds: ripples.ids,
    fitVersion,
    requestMapFit,
    focusOn,
    focusCoordinate: focus.coordinate,
    focusVersion: focus.version,
    pinsOnMap,
    strokesOnMap,
    shownSpawns,
    shownTransits,
    shownExtracts,
    heldBack,
    hasData,
    selectedPin,
    selectedStroke,
    selectedSpawn,
    selectedTransit,
    selectedExtract,
    selectedTask,
  };
}
export type MapWorkspace = ReturnType<typeof useMapWorkspace>;
