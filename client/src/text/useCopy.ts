// The interface texts of the language in force.
import { usePreferencesInForce } from '../preferences/preferencesContext';
import { copyFor, type Copy } from './copy';

export function useCopy(): Copy {
  return copyFor(usePreferencesInForce().preferences.language);
}
