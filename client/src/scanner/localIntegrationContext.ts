// The scanner side in force (the stored native state, the task state kept in it, the watch loops and the
// integration's notices), provided once for every mount below it.
import { createContext, useContext } from 'react';
import type { LocalIntegration } from './useLocalIntegration';

export const LocalIntegrationContext = createContext<LocalIntegration | null>(null);

export function useLocalIntegrationInForce(): LocalIntegration {
  const integration = useContext(LocalIntegrationContext);
  if (integration === null) throw new Error('useLocalIntegrationInForce needs a LocalIntegrationContext above it');
  return integration;
}
