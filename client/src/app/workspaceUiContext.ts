// Which dialogs and menus are open, made once by the root and read by the header and the dialog mounts.
import { createContext, useContext } from 'react';
import type { WorkspaceUi } from './useWorkspaceUi';

export const WorkspaceUiContext = createContext<WorkspaceUi | null>(null);

export function useWorkspaceUiInForce(): WorkspaceUi {
  const ui = useContext(WorkspaceUiContext);
  if (ui === null) throw new Error('useWorkspaceUiInForce needs the root’s WorkspaceUiContext');
  return ui;
}
