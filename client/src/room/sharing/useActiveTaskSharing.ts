// Shares the own active tasks of the Room's mode; the client drops unchanged lists itself.
import { useEffect, useMemo } from 'react';
import { activeTaskIdsForSharing, type TaskRecord } from '../../tasks/taskRecords';
import type { DataIndex } from '../../data/types';
import type { RoomClient } from '../roomClient';
import type { GameMode } from '../types';

/** Task ids of the mode; an index in force without tasks (other revisions) shares nothing. */
export function roomModeTaskIds(index: DataIndex, mode: GameMode): ReadonlySet<string> {
  return new Set(index.tasks.filter((task) => task.modes.includes(mode)).map((task) => task.taskId));
}

export function useActiveTaskSharing(input: {
  readonly client: { readonly current: RoomClient | null };
  readonly roomId: string | null;
  readonly roomMode: GameMode | null;
  readonly memberId: string | null;
  readonly records: readonly TaskRecord[];
  readonly index: DataIndex;
}): void {
  const { client, roomId, roomMode, memberId, records, index } = input;
  const taskIds = useMemo(() => (roomMode === null ? null : roomModeTaskIds(index, roomMode)), [index, roomMode]);
  useEffect(() => {
    if (roomId === null || memberId === null || taskIds === null) return;
    client.current?.shareTasks(activeTaskIdsForSharing(records, taskIds));
  }, [client, roomId, memberId, records, taskIds]);
}
