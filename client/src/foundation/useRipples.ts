// Pins that ripple for a while after they appear: one timer per pin, restarted when it appears again.
import { useCallback, useEffect, useRef, useState } from 'react';

export const RIPPLE_MS = 2200;

const NONE: ReadonlySet<string> = new Set();

export function useRipples() {
  const [ids, setIds] = useState<ReadonlySet<string>>(NONE);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  const ripple = useCallback((id: string) => {
    setIds((current) => new Set(current).add(id));
    const running = timers.current.get(id);
    if (running !== undefined) clearTimeout(running);
    timers.current.set(
      id,
      setTimeout(() => {
        timers.current.delete(id);
        setIds((current) => {
          if (!current.has(id)) return current;
          const next = new Set(current);
          next.delete(id);
          return next;
        });
      }, RIPPLE_MS),
    );
  }, []);

  /** Drops every ripple at once; an empty set keeps its identity. */
  const clear = useCallback(() => {
    for (const timer of timers.current.values()) clearTimeout(timer);
    timers.current.clear();
    setIds((current) => (current.size === 0 ? current : NONE));
  }, []);

  // The timers go with the component.
  useEffect(() => {
    const running = timers.current;
    return () => {
      for (const timer of running.values()) clearTimeout(timer);
      running.clear();
    };
  }, []);

  return { ids, ripple, clear };
}
