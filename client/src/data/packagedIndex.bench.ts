// Start-up cost of the packaged index: `npx vitest bench --run src/data`.
import { bench, describe } from 'vitest';
import { packagedDatasets } from './packagedDatasets';
import { assemblePackagedIndex, packagedIndex } from '../test/packagedIndex';
import { isValidDataIndex } from './validator';
import { loadStoredDataIndex, saveStoredDataIndex } from './storedIndex';
import { MemoryStorage, newerIndex } from '../test/dataIndexFakes';

describe('packaged index at start', () => {
  bench('assemble and validate', () => {
    assemblePackagedIndex(packagedDatasets);
  });
  bench('validate only', () => {
    isValidDataIndex(packagedIndex);
  });
  const storage = new MemoryStorage();
  saveStoredDataIndex(storage, newerIndex(), new Date(0));
  bench('read and validate the stored copy', () => {
    loadStoredDataIndex(storage);
  });
});
