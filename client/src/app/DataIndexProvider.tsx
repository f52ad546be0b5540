// Runs the data index's check (once at start, again on request) and provides it with the status. It sits below the
// Room session, as an index downloaded while a Room's index is in force waits until that is cleared, and above the
// workspace, so the check at start runs after the folder discovery and the watch loops have started.
import { useMemo, type ReactNode } from 'react';
import { useRoomSessionInForce } from '../room/session/roomSessionContext';
import { DataIndexContext } from './dataIndexContext';
import { useDataIndexRefresh, type DataIndexStart } from './useDataIndex';

export interface DataIndexProviderProps {
  readonly dataIndex: DataIndexStart;
  readonly children: ReactNode;
}

export function DataIndexProvider({ dataIndex, children }: DataIndexProviderProps) {
  const { roomDataIndex } = useRoomSessionInForce();
  const refreshDataIndex = useDataIndexRefresh(dataIndex, { roomDataIndex });
  const { dataIndexStatus } = dataIndex;
  const value = useMemo(() => ({ dataIndexStatus, refreshDataIndex }), [dataIndexStatus, refreshDataIndex]);
  return <DataIndexContext value={value}>{children}</DataIndexContext>;
}
