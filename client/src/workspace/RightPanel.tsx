// The right panel: the display panel (layers, the selection, the tasks) and the logs status below it.
import { useCallback } from 'react';
import { usePlatformProfile } from '../platform/platformContext';
import { usePreferencesInForce } from '../preferences/preferencesContext';
import { useLocalIntegrationInForce } from '../scanner/localIntegrationContext';
import { useCopy } from '../text/useCopy';
import { DisplayPanel } from './DisplayPanel';
import { LogsStatusMount } from './logs/LogsStatusSection';
import { useSelectionInForce } from './selectionContext';
import { useWorkspaceSourceInForce } from './workspaceSourceContext';
import { useWorkspaceViewInForce } from './workspaceViewContext';

export function RightPanel() {
  const source = useWorkspaceSourceInForce();
  const { view } = useWorkspaceViewInForce();
  const pick = useSelectionInForce();
  const { tasks, native, nativeState } = useLocalIntegrationInForce();
  const { preferences } = usePreferencesInForce();
  const capabilities = usePlatformProfile();
  const copy = useCopy();
  const { selectAndDisarm } = pick;
  const selectTask = useCallback((taskId: string) => selectAndDisarm({ kind: 'task', id: taskId }), [selectAndDisarm]);
  return (
    <>
      <DisplayPanel
        source={source}
        view={view}
        selection={pick.selection}
        preferences={preferences}
        copy={copy}
        records={tasks.records}
        catalog={tasks.catalog}
        onSelectTask={selectTask}
        onTransitionTask={tasks.transitionTask}
        onCloseSelection={pick.clearSelection}
      />
      <LogsStatusMount
        copy={copy}
        preferences={preferences}
        capabilities={capabilities}
        native={native}
        nativeState={nativeState}
      />
    </>
  );
}
