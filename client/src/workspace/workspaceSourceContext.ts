// The workspace source in force (LOCAL or the Room), built once by WorkspaceSourceProvider for every mount below it.
import { createContext, useContext } from 'react';
import type { WorkspaceSource } from './workspaceSource';

export const WorkspaceSourceContext = createContext<WorkspaceSource | null>(null);

export function useWorkspaceSourceInForce(): WorkspaceSource {
  const source = useContext(WorkspaceSourceContext);
  if (source === null) throw new Error('useWorkspaceSourceInForce needs the root’s WorkspaceSourceContext');
  return source;
}
