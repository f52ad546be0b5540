// The LOCAL objects of the workspace: pins and strokes with undo, their ripples, and the LOCAL map change. The
// selection and the armed tool come in from `useSelection`, shared with the Room session; the floor, the style and
// the fit come from the workspace view, shared with the Room.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { MapManifest } from '../data/types';
import { newLocalId } from '../foundation/identifiers';
import type { LocalPreferences } from '../preferences/preferences';
import { useRipples } from '../foundation/useRipples';
import { playPinTypeSound, type SoundHolders } from '../sounds/sounds';
import { withFloor } from '../map/coordinates';
import type { ManualPin, MapPoint, Stroke } from '../map/mapTypes';
import * as local from './localObjects';
import type { PreferencesPatch } from '../preferences/usePreferences';
import type { SelectionInForce } from './useSelection';
import type { WorkspaceView } from './useWorkspaceView';

export interface MapWorkspaceInput {
  readonly preferences: LocalPreferences;
  readonly updatePreferences: (patch: PreferencesPatch) => void;
  readonly manifest: MapManifest;
  readonly sounds: SoundHolders;
  readonly pick: SelectionInForce;
  readonly view: Pick<WorkspaceView, 'floorId' | 'aerial' | 'requestMapFit'>;
}

export function useMapWorkspace(input: MapWorkspaceInput) {
  const { updatePreferences, manifest, sounds, pick, view } = input;
  const latest = useRef(input);
  latest.current = input;
  const mapId = manifest.id;
  const { floorId, requestMapFit } = view;
  const { setArmedTool, setSelection, clearSelectionOf, selectionRef } = pick;
  const [objects, setObjects] = useState<local.LocalObjects>(local.emptyLocalObjects);
  const ripples = useRipples();
  const { ripple, clear: clearRipples } = ripples;

  const rippleNewPin = useCallback(
    (pin: ManualPin) => {
      ripple(pin.pinId);
      playPinTypeSound(pin.type, sounds);
    },
    [ripple, sounds],
  );

  const placePin = useCallback(
    (point: MapPoint, type: string) => {
      const { preferences: prefs, manifest: current, view: shown } = latest.current;
      const floor = shown.floorId;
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
      const { preferences: prefs, manifest: current, view: shown } = latest.current;
      const floor = shown.floorId;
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

  // Map, floor or style changes drop the ripples.
  useEffect(() => {
    clearRipples();
  }, [mapId, floorId, view.aerial.style, clearRipples]);

  // Lists handed to the map keep their identity across unrelated renders.
  const pinsOnMap = useMemo(() => objects.pins.filter((pin) => pin.mapId === mapId), [objects.pins, mapId]);
  const strokesOnMap = useMemo(
    () => objects.strokes.filter((stroke) => stroke.mapId === mapId),
    [objects.strokes, mapId],
  );

  return {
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
    ripplePinIds: ripples.ids,
    pinsOnMap,
    strokesOnMap,
  };
}
export type MapWorkspace = ReturnType<typeof useMapWorkspace>;
