// The data index's status and the check against the download host, provided once for the shell and the settings.
import { createContext, useContext } from 'react';
import type { DataIndexStatus } from '../data/dataIndexStatus';
import type { DataIndexRefreshOutcome } from '../data/dataIndexRefresh';
import type { DataIndexStart } from './useDataIndex';

export interface DataIndexInForce {
  readonly dataIndexStatus: DataIndexStatus;
  readonly refreshDataIndex: () => Promise<DataIndexRefreshOutcome>;
}

export const DataIndexContext = createContext<DataIndexInForce | null>(null);

export function useDataIndexInForce(): DataIndexInForce {
  const value = useContext(DataIndexContext);
  if (value === null) throw new Error('useDataIndexInForce needs a DataIndexContext above it');
  return value;
}

/** The root's data index state (the status and its setters), read by the provider of the status and its check. */
export const DataIndexStartContext = createContext<DataIndexStart | null>(null);
