// The data index's status and the check against the download host, provided once for the shell and the settings.
import { createContext, useContext } from 'react';
import type { DataIndexStatus } from '../data/dataIndexStatus';
import type { DataIndexRefreshOutcome } from '../data/dataIndexRefresh';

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
