// The Room's workspace operations, beside the LOCAL ones of `useMapWorkspace`: pins and strokes
// go to the server through the client, and the pending book shows the own ones until a state
// confirms or drops them. The session's reducer keeps the book; this hook only sends and records.
import { useCallback, useMemo, type RefObject } from 'react';
import { newLocalId } from '../../foundation/identifiers';
import { withFloor } from '../../map/coordinates';
import type { ManualPin, MapCoordinate, MapPoint, SelectionTarget, Stroke } from '../../map/mapTypes';
import type { RoomClient } from '../roomClient';
import { roomPinsInForce, roomStrokesInForce } from '../roomStateMerge';
import {
  pinCreateSent,
  pinDeleteSent,
  strokeCreateSent,
  strokeDeleteSent,
  undoSent,
  type PendingBook,
} from '../pendingBook';
import type { RoomState } from '../types';
import type { RoomSelectionIntent, RoomSessionEvent, RoomSessionState } from './roomSessionReducer';

export interface RoomObjectsInput {
  readonly clientRef: RefObject<RoomClient | null>;
  /** The session as the last step left it, read by handlers before React renders it. */
  readonly sessionRef: RefObject<RoomSessionState>;
  readonly session: RoomSessionState;
  readonly dispatch: (event: RoomSessionEvent) => void;
  readonly selectionRef: { readonly current: SelectionTarget | null };
  readonly onSelectionIntent: (intent: RoomSelectionIntent) => void;
  /** An own new pin ripples with its type's sound, as in LOCAL. */
  readonly pinPlaced: (pinId: string, pinType: string) => void;
  /** The name and colour the own objects carry while the state does not list the own member. */
  readonly ownProfile: () => { readonly displayName: string; readonly color: string };
  readonly memberLabel: string;
  readonly ownColor: string;
}

// Room coordinates may lack a height; the map draws in the plane, so a missing one is 0.
const mapCoordinate = (point: MapCoordinate) => ({ ...point, z: point.z ?? 0 }) as MapPoint;
const pinForMap = (pin: ManualPin): ManualPin => ({ ...pin, coordinate: mapCoordinate(pin.coordinate) });
const strokeForMap = (stroke: Stroke): Stroke => ({ ...stroke, points: stroke.points.map(mapCoordinate) });

const NO_FALLBACK = { memberLabel: '', ownColor: '' };

/** The own pins and strokes of the Room's map, confirmed or pending, each id once. */
function ownObjectIds(state: RoomState, book: PendingBook, own: string | null) {
  const mapId = state.metadata.mapId;
  const pinIds = [
    ...state.manualPins.filter((pin) => pin.ownerMemberId === own && pin.mapId === mapId).map((pin) => pin.pinId),
    ...book.pendingRoomPins.filter((pin) => pin.mapId === mapId).map((pin) => pin.pinId),
  ];
  const strokeIds = [
    ...state.strokes
      .filter((stroke) => stroke.ownerMemberId === own && stroke.mapId === mapId)
      .map((stroke) => stroke.strokeId),
    ...book.pendingRoomStrokes.filter((stroke) => stroke.mapId === mapId).map((stroke) => stroke.strokeId),
  ];
  return { pinIds: new Set(pinIds), strokeIds: new Set(strokeIds) };
}

export function useRoomObjects(input: RoomObjectsInput) {
  const { clientRef, sessionRef, session, dispatch, selectionRef, onSelectionIntent, pinPlaced, ownProfile } = input;
  const disarmTool = useCallback(() => onSelectionIntent({ kind: 'disarm-tool' }), [onSelectionIntent]);

  const ownOwner = useCallback(() => {
    const { roomState, memberId } = sessionRef.current;
    const member = roomState?.members.find((m) => m.memberId === memberId);
    const profile = ownProfile();
    return {
      ...(memberId !== null ? { ownerMemberId: memberId } : {}),
      ownerDisplayName: member?.displayName ?? profile.displayName,
      ownerColor: member?.color ?? profile.color,
    };
  }, [sessionRef, ownProfile]);

  const notConnected = useCallback(() => {
    dispatch({ type: 'operation', delivered: false });
    disarmTool();
  }, [dispatch, disarmTool]);

  const placePin = useCallback(
    (point: MapPoint, type: string, floorId: string) => {
      const { roomState, book } = sessionRef.current;
      const client = clientRef.current;
      if (roomState === null || client === null) return notConnected();
      const pin: ManualPin = {
        pinId: newLocalId('room-pin'),
        mapId: roomState.metadata.mapId,
        type,
        coordinate: withFloor(point, floorId),
        memo: '',
        createdAt: new Date().toISOString(),
        ...ownOwner(),
      };
      const opId = client.createPin(pin);
      if (opId === null) return notConnected();
      dispatch({ type: 'operation', delivered: true, book: pinCreateSent(book, pin, opId) });
      pinPlaced(pin.pinId, type);
      onSelectionIntent({ kind: 'select', target: { kind: 'manual-pin', id: pin.pinId } });
      disarmTool();
    },
    [sessionRef, clientRef, notConnected, ownOwner, dispatch, pinPlaced, onSelectionIntent, disarmTool],
  );

  const drawStroke = useCallback(
    (points: readonly MapPoint[], floor: string) => {
      if (points.length < 2) return;
      const { roomState, book } = sessionRef.current;
      const client = clientRef.current;
      if (roomState === null || client === null) return notConnected();
      const stroke: Stroke = {
        strokeId: newLocalId('room-stroke'),
        mapId: roomState.metadata.mapId,
        points: points.map((point) => withFloor(point, floor)),
        createdAt: new Date().toISOString(),
        ...ownOwner(),
      };
      const opId = client.createStroke(stroke);
      if (opId === null) return notConnected();
      dispatch({ type: 'operation', delivered: true, book: strokeCreateSent(book, stroke, opId) });
      onSelectionIntent({ kind: 'select', target: { kind: 'stroke', id: stroke.strokeId } });
    },
    [sessionRef, clientRef, notConnected, ownOwner, dispatch, onSelectionIntent],
  );

  /** A pending object is deleted as the own one; any other as whoever's it is. */
  const removeObject = useCallback(
    (kind: 'manual-pin' | 'stroke', id: string) => {
      const client = clientRef.current;
      let book = sessionRef.current.book;
      let delivered = false;
      if (client !== null) {
        if (kind === 'manual-pin' && book.pendingRoomPins.some((pin) => pin.pinId === id)) {
          book = pinDeleteSent(book, id);
          delivered = client.deletePin(id, 'own', newLocalId('pending-pin-delete'));
        } else if (kind === 'stroke' && book.pendingRoomStrokes.some((stroke) => stroke.strokeId === id)) {
          book = strokeDeleteSent(book, id);
          delivered = client.deleteStroke(id, 'own', newLocalId('pending-stroke-delete'));
        } else {
          delivered = kind === 'manual-pin' ? client.deletePin(id, 'any') : client.deleteStroke(id, 'any');
        }
      }
      dispatch({ type: 'operation', delivered, book });
      onSelectionIntent({
        kind: 'deselect',
        pinIds: kind === 'manual-pin' ? [id] : [],
        strokeIds: kind === 'stroke' ? [id] : [],
      });
      disarmTool();
    },
    [clientRef, sessionRef, dispatch, onSelectionIntent, disarmTool],
  );
  const removePin = useCallback((pinId: string) => removeObject('manual-pin', pinId), [removeObject]);
  const removeStroke = useCallback((strokeId: string) => removeObject('stroke', strokeId), [removeObject]);

  const deleteSelection = useCallback(() => {
    const selected = selectionRef.current;
    if (selected?.kind === 'manual-pin') removePin(selected.id);
    else if (selected?.kind === 'stroke') removeStroke(selected.id);
  }, [selectionRef, removePin, removeStroke]);

  const deselectAndDisarm = useCallback(() => {
    onSelectionIntent({ kind: 'clear-selection' });
    disarmTool();
  }, [onSelectionIntent, disarmTool]);

  const undoLastOperation = useCallback(() => {
    dispatch({ type: 'book', book: undoSent(sessionRef.current.book) });
    clientRef.current?.undoManualOperation();
    deselectAndDisarm();
  }, [dispatch, sessionRef, clientRef, deselectAndDisarm]);

  const clearOwnObjects = useCallback(() => {
    const { roomState, book, memberId } = sessionRef.current;
    const client = clientRef.current;
    if (roomState === null || client === null) return;
    const opId = newLocalId('clear-own');
    const own = ownObjectIds(roomState, book, memberId);
    let next = book;
    for (const id of own.pinIds) {
      next = pinDeleteSent(next, id);
      client.deletePin(id, 'own', opId);
    }
    for (const id of own.strokeIds) {
      next = strokeDeleteSent(next, id);
      client.deleteStroke(id, 'own', opId);
    }
    dispatch({ type: 'book', book: { ...next, lastOwnOperation: null } });
    deselectAndDisarm();
  }, [sessionRef, clientRef, dispatch, deselectAndDisarm]);

  const deleteInRange = useCallback(
    (a: MapPoint, b: MapPoint) => {
      const { roomState, book } = sessionRef.current;
      const client = clientRef.current;
      if (roomState === null || client === null) return;
      const mapId = roomState.metadata.mapId;
      const inside = (p: { x: number; y: number }) =>
        p.x >= Math.min(a.x, b.x) &&
        p.x <= Math.max(a.x, b.x) &&
        p.y >= Math.min(a.y, b.y) &&
        p.y <= Math.max(a.y, b.y);
      const opId = newLocalId('range-delete');
      let next = book;
      let delivered = true;
      for (const pin of roomPinsInForce(roomState, next.pendingRoomPins, NO_FALLBACK).filter(
        (p) => p.mapId === mapId && inside(p.coordinate),
      )) {
        if (next.pendingRoomPins.some((p) => p.pinId === pin.pinId)) next = pinDeleteSent(next, pin.pinId);
        delivered = client.deletePin(pin.pinId, 'any', opId) && delivered;
      }
      const strokes = roomStrokesInForce(roomState, next.pendingRoomStrokes, NO_FALLBACK);
      for (const stroke of strokes.filter((s) => s.mapId === mapId && s.points.some(inside))) {
        if (next.pendingRoomStrokes.some((s) => s.strokeId === stroke.strokeId))
          next = strokeDeleteSent(next, stroke.strokeId);
        delivered = client.deleteStroke(stroke.strokeId, 'any', opId) && delivered;
      }
      dispatch({ type: 'operation', delivered, book: next });
      deselectAndDisarm();
    },
    [sessionRef, clientRef, dispatch, deselectAndDisarm],
  );

  /** Only the owner edits a memo; the shown memo changes with the next state. */
  const updatePinMemo = useCallback(
    (text: string) => {
      const selected = selectionRef.current;
      const { roomState, book, memberId } = sessionRef.current;
      if (selected?.kind !== 'manual-pin' || roomState === null) return;
      const owner =
        roomState.manualPins.find((p) => p.pinId === selected.id)?.ownerMemberId ??
        book.pendingRoomPins.find((p) => p.pinId === selected.id)?.ownerMemberId;
      if (owner === undefined || owner !== memberId) return;
      clientRef.current?.updatePin({ pinId: selected.id, memo: text });
    },
    [selectionRef, sessionRef, clientRef],
  );

  /** The leader empties the Room's pins and strokes. */
  const resetRoomObjects = useCallback(() => {
    clientRef.current?.resetManualObjects();
    deselectAndDisarm();
  }, [clientRef, deselectAndDisarm]);

  const { roomState, book, memberId } = session;
  const fallback = useMemo(
    () => ({ memberLabel: input.memberLabel, ownColor: input.ownColor }),
    [input.memberLabel, input.ownColor],
  );
  const pins = useMemo(
    () => (roomState === null ? [] : roomPinsInForce(roomState, book.pendingRoomPins, fallback)),
    [roomState, book.pendingRoomPins, fallback],
  );
  const strokes = useMemo(
    () => (roomState === null ? [] : roomStrokesInForce(roomState, book.pendingRoomStrokes, fallback)),
    [roomState, book.pendingRoomStrokes, fallback],
  );
  const roomMapId = roomState?.metadata.mapId;
  const pinsOnMap = useMemo(() => pins.filter((pin) => pin.mapId === roomMapId).map(pinForMap), [pins, roomMapId]);
  const strokesOnMap = useMemo(
    () => strokes.filter((s) => s.mapId === roomMapId).map(strokeForMap),
    [strokes, roomMapId],
  );

  const selectedIn = useCallback(
    (selection: SelectionTarget | null) => ({
      pin: selection?.kind === 'manual-pin' ? (pinsOnMap.find((p) => p.pinId === selection.id) ?? null) : null,
      stroke: selection?.kind === 'stroke' ? (strokesOnMap.find((s) => s.strokeId === selection.id) ?? null) : null,
    }),
    [pinsOnMap, strokesOnMap],
  );
  const hasOwnObjects =
    book.pendingRoomPins.length > 0 ||
    book.pendingRoomStrokes.length > 0 ||
    pinsOnMap.some((p) => p.ownerMemberId !== undefined && p.ownerMemberId === memberId) ||
    strokesOnMap.some((s) => s.ownerMemberId !== undefined && s.ownerMemberId === memberId);

  return {
    placePin,
    drawStroke,
    removePin,
    removeStroke,
    deleteSelection,
    undoLastOperation,
    clearOwnObjects,
    deleteInRange,
    updatePinMemo,
    resetRoomObjects,
    pins,
    strokes,
    pinsOnMap,
    strokesOnMap,
    selectedIn,
    hasOwnObjects,
  };
}
