// The preferences in force: loaded once, every change normalised, stored and kept as one record.
import { useCallback, useMemo, useState } from 'react';
import { loadPreferences, normalizePreferences, savePreferences, type LocalPreferences } from './preferences';
import type { StorageLike } from './storage';

export type PreferencesPatch = Partial<Record<keyof LocalPreferences, unknown>>;

/** Lays a patch over the preferences and repairs the result the way the store does. */
export function applyPreferencesPatch(current: LocalPreferences, patch: PreferencesPatch): LocalPreferences {
  const next: Record<string, unknown> = { ...current, ...patch };
  if (next.setupCompleted === true && next.termsAccepted === false) next.setupCompleted = false;
  return normalizePreferences(next);
}

export function usePreferences(storage?: StorageLike | null) {
  const [preferences, setPreferences] = useState<LocalPreferences>(() => loadPreferences(storage));
  const updatePreferences = useCallback(
    (patch: PreferencesPatch) => {
      // Functional, so several patches in one event all apply.
      setPreferences((current) => {
        const next = applyPreferencesPatch(current, patch);
        savePreferences(next, storage);
        return next;
      });
    },
    [storage],
  );
  return useMemo(() => ({ preferences, updatePreferences }), [preferences, updatePreferences]);
}
