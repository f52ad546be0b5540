// The selection and its actions, shared by the map, the panels and the Room session; the armed tool beside it, read
// only where it shows.
import { createContext, useContext } from 'react';
import type { MapTool } from '../map/mapTypes';
import type { SelectionInForce } from './useSelection';

export const SelectionContext = createContext<SelectionInForce | null>(null);

export function useSelectionInForce(): SelectionInForce {
  const pick = useContext(SelectionContext);
  if (pick === null) throw new Error('useSelectionInForce needs the root’s SelectionContext');
  return pick;
}

export const ArmedToolContext = createContext<MapTool | null>(null);

/** The armed map tool, or null. */
export function useArmedTool(): MapTool | null {
  return useContext(ArmedToolContext);
}
