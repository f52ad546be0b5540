// Refs that later handlers (timers, loops, callbacks) read for the latest value.
import { useEffect, type MutableRefObject } from 'react';

/** Syncs a ref after each render that changed the value, in the caller's effect order. */
export function useSyncRef<T>(ref: MutableRefObject<T>, value: T): void {
  useEffect(() => {
    ref.current = value;
  }, [ref, value]);
}
