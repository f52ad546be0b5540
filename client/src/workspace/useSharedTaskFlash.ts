// A task a Room starts sharing flashes its markers once, unless it is already flashing.
import { useEffect, useMemo, useRef, useState } from 'react';

/**
 * Starts the flash of newly shared tasks and answers the task ids whose markers show it. Until the
 * flash has started, the newly shared ones are included, so it begins in the render that draws
 * their markers instead of one update later.
 */
export function useSharedTaskFlash(
  arrivedTaskIds: readonly string[],
  attentionTaskIds: ReadonlySet<string>,
  flashTaskAttention: (taskId: string) => void,
): ReadonlySet<string> {
  const attention = useRef(attentionTaskIds);
  attention.current = attentionTaskIds;
  const [started, setStarted] = useState<readonly string[] | null>(null);
  useEffect(() => {
    for (const taskId of arrivedTaskIds) if (!attention.current.has(taskId)) flashTaskAttention(taskId);
    // With none arriving the answer does not depend on it, so the mount changes nothing.
    if (arrivedTaskIds.length > 0) setStarted(arrivedTaskIds);
  }, [arrivedTaskIds, flashTaskAttention]);
  return useMemo(
    () =>
      started === arrivedTaskIds || arrivedTaskIds.length === 0
        ? attentionTaskIds
        : new Set([...attentionTaskIds, ...arrivedTaskIds]),
    [started, arrivedTaskIds, attentionTaskIds],
  );
}
