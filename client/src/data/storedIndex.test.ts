import { beforeEach, describe, expect, it } from 'vitest';
import { currentDataIndex, setCurrentDataIndex } from './currentIndex';
import { applyNextSessionIndex, reloadStoredDataIndex, startDataIndex } from './dataIndexRefresh';
import { appBaseRevision, packagedIndex } from '../test/packagedIndex';
import { dataIndexKey, loadStoredDataIndex, pendingDataIndexKey, saveStoredDataIndex } from './storedIndex';
import { MemoryStorage, newerIndex } from '../test/dataIndexFakes';

const savedAt = new Date('2026-03-04T05:06:07.089Z');

beforeEach(() => setCurrentDataIndex(packagedIndex));

describe('stored last-good copy', () => {
  it('saves through the pending key and reads the copy back', () => {
    const storage = new MemoryStorage();
    const record = saveStoredDataIndex(storage, newerIndex(), savedAt);
    expect(storage.log).toEqual([`set ${pendingDataIndexKey}`, `set ${dataIndexKey}`, `remove ${pendingDataIndexKey}`]);
    expect(storage.items.has(pendingDataIndexKey)).toBe(false);
    expect(record).toMatchObject({ schemaVersion: 8, savedAt: '2026-03-04T05:06:07.089Z', appBaseRevision });
    const loaded = loadStoredDataIndex(storage);
    expect(loaded?.savedAt).toBe('2026-03-04T05:06:07.089Z');
    expect(loaded?.index.mapDataRevision).toBe(newerIndex().mapDataRevision);
  });

  it('refuses to save an invalid or downgraded index', () => {
    const storage = new MemoryStorage();
    expect(() =>
      saveStoredDataIndex(
        storage,
        newerIndex((ix) => (ix.status = 'partial')),
        savedAt,
      ),
    ).toThrow('Invalid Production Data Index');
    expect(() =>
      saveStoredDataIndex(
        storage,
        newerIndex((ix) => (ix.spawnClassificationVersion = 1)),
        savedAt,
      ),
    ).toThrow('Spawn classification downgrade rejected');
    expect(storage.log).toEqual([]);
  });

  it('keeps the previous copy whole when storage refuses the write', () => {
    const storage = new MemoryStorage();
    saveStoredDataIndex(storage, packagedIndex, savedAt);
    const before = storage.items.get(dataIndexKey);
    storage.failSetItem = (key) => key === dataIndexKey;
    expect(() => saveStoredDataIndex(storage, newerIndex(), new Date())).toThrow('QuotaExceededError');
    expect(storage.items.get(dataIndexKey)).toBe(before);
    expect(storage.items.has(pendingDataIndexKey)).toBe(false);
  });

  const rejected: [string, (record: Record<string, unknown>) => void][] = [
    ['schema 7', (r) => (r.schemaVersion = 7)],
    ['savedAt not a text', (r) => (r.savedAt = 5)],
    ["another build's map revision", (r) => ((r.appBaseRevision as Record<string, string>).mapDataRevision = 'other')],
    [
      "another build's task revision",
      (r) => ((r.appBaseRevision as Record<string, string>).taskDataRevision = 'other'),
    ],
    ['invalid index', (r) => ((r.index as Record<string, unknown>).tasks = null)],
    ['classification version 1', (r) => ((r.index as Record<string, unknown>).spawnClassificationVersion = 1)],
  ];
  it.each(rejected)('ignores a stored copy with %s and leaves it in storage', (_name, change) => {
    const storage = new MemoryStorage();
    saveStoredDataIndex(storage, newerIndex(), savedAt);
    const record = JSON.parse(storage.items.get(dataIndexKey)!);
    change(record);
    const damaged = JSON.stringify(record);
    storage.items.set(dataIndexKey, damaged);
    expect(loadStoredDataIndex(storage)).toBeNull();
    expect(storage.items.get(dataIndexKey)).toBe(damaged);
  });

  it('reads nothing from empty, broken or blocked storage', () => {
    const storage = new MemoryStorage();
    expect(loadStoredDataIndex(storage)).toBeNull();
    storage.items.set(dataIndexKey, '');
    expect(loadStoredDataIndex(storage)).toBeNull();
    storage.items.set(dataIndexKey, '{not json');
    expect(loadStoredDataIndex(storage)).toBeNull();
    storage.failGetItem = true;
    expect(loadStoredDataIndex(storage)).toBeNull();
    expect(loadStoredDataIndex(null)).toBeNull();
  });
});

describe('start', () => {
  it('puts an accepted copy in force as last-good', () => {
    const storage = new MemoryStorage();
    saveStoredDataIndex(storage, newerIndex(), savedAt);
    expect(startDataIndex(storage, true)).toEqual({ kind: 'last-good', savedAt: '2026-03-04T05:06:07.089Z' });
    expect(currentDataIndex().mapDataRevision).toBe(newerIndex().mapDataRevision);
    expect(Object.isFrozen(currentDataIndex().tasks[0])).toBe(true);
  });

  it('starts from the packaged index without a copy, and removes a leftover pending save', () => {
    const storage = new MemoryStorage();
    storage.items.set(pendingDataIndexKey, 'half a copy');
    expect(startDataIndex(storage, true)).toEqual({ kind: 'current' });
    expect(storage.items.has(pendingDataIndexKey)).toBe(false);
    expect(currentDataIndex()).toBe(packagedIndex);
  });

  it('ignores a copy from another build and reports current', () => {
    const storage = new MemoryStorage();
    saveStoredDataIndex(storage, newerIndex(), savedAt);
    const record = JSON.parse(storage.items.get(dataIndexKey)!);
    record.appBaseRevision.mapDataRevision = 'private-alpha-v0.0.9-older';
    storage.items.set(dataIndexKey, JSON.stringify(record));
    expect(startDataIndex(storage, true)).toEqual({ kind: 'current' });
    expect(currentDataIndex()).toBe(packagedIndex);
  });

  it('is unavailable without a page window', () => {
    expect(startDataIndex(new MemoryStorage(), false)).toEqual({ kind: 'unavailable' });
  });
});

describe('setCurrentDataIndex', () => {
  it('throws on an invalid index and keeps the one in force', () => {
    expect(() => setCurrentDataIndex({} as never)).toThrow('Invalid Production Data Index');
    expect(currentDataIndex()).toBe(packagedIndex);
  });
});

describe('after a Room', () => {
  it('puts a held next-session index in force as updated', () => {
    expect(applyNextSessionIndex(newerIndex())).toEqual({ kind: 'updated' });
    expect(currentDataIndex().mapDataRevision).toBe(newerIndex().mapDataRevision);
  });

  it('reloads the stored copy after leaving, or leaves the index alone without one', () => {
    const storage = new MemoryStorage();
    expect(reloadStoredDataIndex(storage)).toBeNull();
    expect(currentDataIndex()).toBe(packagedIndex);
    saveStoredDataIndex(storage, newerIndex(), savedAt);
    expect(reloadStoredDataIndex(storage)).toEqual({ kind: 'current' });
    expect(currentDataIndex().mapDataRevision).toBe(newerIndex().mapDataRevision);
  });
});
