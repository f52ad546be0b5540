// Escape closes the first open dialog or menu; with none open it drops the armed tool and the selection.
import { useEffect } from 'react';

export interface EscapeTarget {
  readonly open: boolean;
  readonly close: () => void;
}

function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  return (
    target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement
  );
}

/** `closables` in priority order; `fallback` runs when none of them is open. */
export function useEscapeKey(closables: readonly EscapeTarget[], fallback: () => void): void {
  useEffect(() => {
    if (typeof window === 'undefined') return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || isTextEntry(event.target)) return;
      const first = closables.find((entry) => entry.open);
      if (first !== undefined) first.close();
      else fallback();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [closables, fallback]);
}
