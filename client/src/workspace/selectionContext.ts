// The selection and the armed tool, shared by the map, the panels and the Room session.
import { createContext, useContext } from 'react';
import type { SelectionState } from './useSelection';

export const SelectionContext = createContext<SelectionState | null>(null);

export function useSelectionInForce(): SelectionState {
  const pick = useContext(SelectionContext);
  if (pick === null) throw new Error('useSelectionInForce needs the root’s SelectionContext');
  return pick;
}
