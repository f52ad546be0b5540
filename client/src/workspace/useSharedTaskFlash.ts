// A task a Room starts sharing flashes its markers once, unless it is already flashing.
import { useEffect, useRef } from 'react';

export function useSharedTaskFlash(
  arrivedTaskIds: readonly string[],
  attentionTaskIds: ReadonlySet<string>,
  flashTaskAttention: (taskId: string) => void,
): void {
  const attention = useRef(attentionTaskIds);
  attention.current = attentionTaskIds;
  useEffect(() => {
    for (const taskId of arrivedTaskIds) if (!attention.current.has(taskId)) flashTaskAttention(taskId);
  }, [arrivedTaskIds, flashTaskAttention]);
}
