// The data, map and mode in force and what the map shows of them, provided once for every mount below it.
import { createContext, useContext } from 'react';
import type { DataInForce } from './useWorkspaceSource';
import type { WorkspaceView } from './useWorkspaceView';

export interface WorkspaceViewInForce {
  readonly inForce: DataInForce;
  readonly view: WorkspaceView;
}

export const WorkspaceViewContext = createContext<WorkspaceViewInForce | null>(null);

export function useWorkspaceViewInForce(): WorkspaceViewInForce {
  const value = useContext(WorkspaceViewContext);
  if (value === null) throw new Error('useWorkspaceViewInForce needs a WorkspaceViewContext above it');
  return value;
}
