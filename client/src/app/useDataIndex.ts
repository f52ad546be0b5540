// The data index in force: the stored last-good copy is put in force once, at start.
import { useState } from 'react';
import { currentDataIndex } from '../data/currentIndex';
import { startDataIndex } from '../data/dataIndexRefresh';
import type { DataIndexStatus } from '../data/dataIndexStatus';
import { pageStorage } from '../data/dataIndexStorage';
import { manifestForMap } from '../data/manifests';

export function useDataIndexStart() {
  const [dataIndexStatus, setDataIndexStatus] = useState<DataIndexStatus>(() => startDataIndex(pageStorage()));
  const [dataIndexVersion, setDataIndexVersion] = useState(0);
  return { dataIndexStatus, setDataIndexStatus, dataIndexVersion, setDataIndexVersion };
}

/** The index and map manifest in force outside a Room. */
export function localMapInForce(selectedMapId: string) {
  const index = currentDataIndex();
  return { index, manifest: manifestForMap(index, selectedMapId) };
}
