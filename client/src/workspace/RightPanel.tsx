// The right panel: the display panel (layers, the selection, the tasks) and the logs status below it.
import type { SelectionTarget } from '../map/mapTypes';
import { usePlatformProfile } from '../platform/platformContext';
import { usePreferencesInForce } from '../preferences/preferencesContext';
import type { TaskAction, TaskRecord } from '../tasks/taskRecords';
import { useCopy } from '../text/useCopy';
import { DisplayPanel, type DisplayPanelProps } from './DisplayPanel';
import { LogsStatusMount, type LogsStatusMountProps } from './logs/LogsStatusSection';
import type { WorkspaceView } from './useWorkspaceView';
import { useWorkspaceSourceInForce } from './workspaceSourceContext';

export interface RightPanelProps {
  readonly view: WorkspaceView;
  readonly selection: SelectionTarget | null;
  readonly tasks: {
    readonly records: readonly TaskRecord[];
    readonly catalog: DisplayPanelProps['catalog'];
    readonly transitionTask: (taskId: string, action: TaskAction) => void;
  };
  readonly onSelectTask: (taskId: string) => void;
  readonly onCloseSelection: () => void;
  readonly native: LogsStatusMountProps['native'];
  readonly nativeState: LogsStatusMountProps['nativeState'];
}

export function RightPanel({
  view,
  selection,
  tasks,
  onSelectTask,
  onCloseSelection,
  native,
  nativeState,
}: RightPanelProps) {
  const source = useWorkspaceSourceInForce();
  const { preferences } = usePreferencesInForce();
  const capabilities = usePlatformProfile();
  const copy = useCopy();
  return (
    <>
      <DisplayPanel
        source={source}
        view={view}
        selection={selection}
        preferences={preferences}
        copy={copy}
        records={tasks.records}
        catalog={tasks.catalog}
        onSelectTask={onSelectTask}
        onTransitionTask={tasks.transitionTask}
        onCloseSelection={onCloseSelection}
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
