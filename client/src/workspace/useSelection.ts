// The one selection and the armed map tool. Created before the Room session and the map
// workspace, so both act on the same values without handing references back and forth.
import { useCallback, useMemo, useRef, useState } from 'react';
import type { MapTool, SelectionTarget } from '../map/mapTypes';
import { selectionAfterIntent, type RoomSelectionIntent } from '../room/session/roomSessionReducer';

export function useSelection(onToolToggled?: () => void) {
  const [armedTool, setArmedTool] = useState<MapTool | null>(null);
  const [selection, setSelectionState] = useState<SelectionTarget | null>(null);
  const selectionRef = useRef(selection);
  const toggled = useRef(onToolToggled);
  toggled.current = onToolToggled;

  // The ref follows every change at once, so handlers later in the same event see it.
  const setSelection = useCallback(
    (next: SelectionTarget | null | ((current: SelectionTarget | null) => SelectionTarget | null)) => {
      const value = typeof next === 'function' ? next(selectionRef.current) : next;
      selectionRef.current = value;
      setSelectionState(value);
    },
    [],
  );
  const disarmTool = useCallback(() => setArmedTool(null), []);
  const clearSelection = useCallback(() => setSelection(null), [setSelection]);
  const clearSelectionOf = useCallback(
    (id: string) => setSelection((current) => (current && current.id === id ? null : current)),
    [setSelection],
  );
  const toggleTool = useCallback((tool: MapTool) => {
    setArmedTool((current) => (current === tool ? null : tool));
    toggled.current?.();
  }, []);

  /** Selections from the map: pins and strokes keep the delete tools armed, the rest disarm. */
  const selectFromMap = useCallback(
    (target: SelectionTarget) => {
      setSelection(target);
      const keepsTool = target.kind === 'manual-pin' || target.kind === 'stroke';
      setArmedTool((current) => (keepsTool && (current === 'delete' || current === 'range-delete') ? current : null));
    },
    [setSelection],
  );

  /** What the Room session asks of the selection and the armed tool. */
  const applyRoomIntent = useCallback(
    (intent: RoomSelectionIntent) => {
      if (intent.kind === 'disarm-tool') setArmedTool(null);
      else setSelection((current) => selectionAfterIntent(current, intent));
    },
    [setSelection],
  );

  /** Selects and disarms, as a list or the chat does. */
  const selectAndDisarm = useCallback(
    (target: SelectionTarget | null) => {
      setSelection(target);
      setArmedTool(null);
    },
    [setSelection],
  );

  // Everything but the armed tool, kept as one object while the selection stays: arming a tool changes what the
  // tool bar and the map show, not what the panels read.
  const shared = useMemo(
    () => ({
      setArmedTool,
      disarmTool,
      toggleTool,
      selection,
      selectionRef,
      setSelection,
      clearSelection,
      clearSelectionOf,
      selectFromMap,
      selectAndDisarm,
      applyRoomIntent,
    }),
    [
      disarmTool,
      toggleTool,
      selection,
      setSelection,
      clearSelection,
      clearSelectionOf,
      selectFromMap,
      selectAndDisarm,
      applyRoomIntent,
    ],
  );
  return { ...shared, armedTool, shared };
}

export type SelectionState = ReturnType<typeof useSelection>;
/** What the selection context holds: the selection and its actions, without the armed tool. */
export type SelectionInForce = SelectionState['shared'];
