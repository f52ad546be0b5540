// The root's sound holders for every mount that plays a sound. The holders are one object for the app's life, so
// reading them never re-renders anything.
import { createContext, useContext } from 'react';
import type { SoundHolders } from './sounds';

export const SoundsContext = createContext<SoundHolders | null>(null);

export function useSoundsInForce(): SoundHolders {
  const sounds = useContext(SoundsContext);
  if (sounds === null) throw new Error('useSoundsInForce needs the root’s SoundsContext');
  return sounds;
}
