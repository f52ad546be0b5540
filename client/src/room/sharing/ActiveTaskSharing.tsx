// Mounted beside the workspace: while in a Room, the own active tasks of the Room's mode are shared with it.
import type { DataIndex } from '../../data/types';
import type { TaskRecord } from '../../tasks/taskRecords';
import { useRoomSessionInForce } from '../session/roomSessionContext';
import { useActiveTaskSharing } from './useActiveTaskSharing';

export interface ActiveTaskSharingProps {
  readonly records: readonly TaskRecord[];
  /** The data index in force. */
  readonly index: DataIndex;
}

export function ActiveTaskSharing({ records, index }: ActiveTaskSharingProps) {
  const room = useRoomSessionInForce();
  const roomState = room.roomState;
  useActiveTaskSharing({
    client: room.client,
    roomId: roomState?.metadata.roomId ?? null,
    roomMode: roomState?.metadata.mode ?? null,
    memberId: room.memberId,
    records,
    index,
  });
  return null;
}
