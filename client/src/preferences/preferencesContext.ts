// The preferences in force and their one writer, provided once by the root for every mount below it.
import { createContext, useContext } from 'react';
import type { LocalPreferences } from './preferences';
import type { PreferencesPatch } from './usePreferences';

export interface PreferencesInForce {
  readonly preferences: LocalPreferences;
  readonly updatePreferences: (patch: PreferencesPatch) => void;
}

export const PreferencesContext = createContext<PreferencesInForce | null>(null);

export function usePreferencesInForce(): PreferencesInForce {
  const value = useContext(PreferencesContext);
  if (value === null) throw new Error('usePreferencesInForce needs the root’s PreferencesContext');
  return value;
}
