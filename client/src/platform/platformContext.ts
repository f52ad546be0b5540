// The platform profile fixed at start, provided once by the root for every mount below it.
import { createContext, useContext } from 'react';
import type { PlatformProfile } from './platform';

export const PlatformContext = createContext<PlatformProfile | null>(null);

export function usePlatformProfile(): PlatformProfile {
  const profile = useContext(PlatformContext);
  if (profile === null) throw new Error('usePlatformProfile needs the root’s PlatformContext');
  return profile;
}
