import { describe, expect, it } from 'vitest';
import { MemoryStorage, ThrowingStorage } from '../test/memoryStorage';
import {
  LEGACY_NATIVE_LOCAL_STATE_KEY,
  NATIVE_LOCAL_STATE_KEY,
  defaultNativeLocalState,
  loadNativeLocalState,
  saveNativeLocalState,
  selectedCandidateForMode,
  type NativeLocalState,
} from './nativeLocalState';

const T1 = 'aaaaaaaaaaaaaaaaaaaaaaa1';
const T2 = 'aaaaaaaaaaaaaaaaaaaaaaa2';
const manual = {
  taskId: T1,
  generationId: 'local-manual',
  source: { logs: false, manual: true },
  logsLifecycle: null,
  userOverride: null,
  lifecycle: 'active',
};
const logged = {
  taskId: T2,
  generationId: 'g1',
  source: { logs: true, manual: false },
  logsLifecycle: 'active',
  userOverride: null,
  lifecycle: 'active',
};
const pvpProfile = { candidateKey: 'p1:pvp', profileKey: 'p1', label: 'Profile', mode: 'pvp' };

function loadFrom(record: unknown, key = NATIVE_LOCAL_STATE_KEY) {
  const storage = new MemoryStorage({ [key]: JSON.stringify(record) });
  return { storage, state: loadNativeLocalState(storage) };
}

describe('loadNativeLocalState', () => {
  it('repairs each field on its own and keeps the scanner records verbatim', () => {
    const checkpoints = [{ relativePath: 'a.log', offset: 3, extra: [1] }];
    const { state } = loadFrom({
      screenshotBaselineKey: 7,
      screenshotCount: -3,
      lastSelfPosition: 'here',
      logsCheckpoints: checkpoints,
      logsContext: {},
      logsProfiles: [pvpProfile, { label: 'no key' }, 'x'],
      selectedProfilesByMode: { pve: 'p1:pvp', pvp: 'p1:pvp' },
      manualTaskRecords: [manual, { taskId: T2 }, logged],
      logsTaskRecordsByCandidate: { 'p1:pvp': [logged, manual], '': [logged], bad: 'x' },
      lastLogsResult: { scannedFiles: 1, scannedBytes: 2, scannedAt: '2026-01-01T00:00:00Z', taskEvents: 0 },
    });
    expect(state).toEqual({
      screenshotBaselineKey: '',
      screenshotCount: 0,
      lastSelfPosition: null,
      logsCheckpoints: checkpoints,
      logsContext: { sessions: {} },
      logsProfiles: [pvpProfile],
      selectedProfileKey: '',
      // The pve choice names a profile seen only in pvp.
      selectedProfilesByMode: { pvp: 'p1:pvp' },
      manualTaskRecords: [manual],
      logsTaskRecordsByCandidate: { 'p1:pvp': [logged] },
      lastLogsResult: { scannedFiles: 1, scannedBytes: 2, scannedAt: '2026-01-01T00:00:00Z', taskEvents: 0 },
    });
    expect(selectedCandidateForMode(state, 'pvp')).toBe('p1:pvp');
    expect(selectedCandidateForMode(state, 'pve')).toBe('');
  });

  it('rewrites records into their own store: manual without log lifecycle, log records without hand selection', () => {
    const both = { ...logged, source: { logs: true, manual: true } };
    const { state } = loadFrom({
      manualTaskRecords: [{ ...both, taskId: T1 }],
      logsTaskRecordsByCandidate: { k: [both] },
    });
    expect(state.manualTaskRecords[0]).toMatchObject({ source: { logs: false, manual: true }, logsLifecycle: null });
    expect(state.logsTaskRecordsByCandidate.k[0].source).toEqual({ logs: true, manual: false });
  });

  it('migrates a v1 record once: legacy task list split by source, v2 written, v1 left in place', () => {
    const v1 = { taskRecords: [manual, logged], selectedProfileKey: 'p1:pvp', logsProfiles: [pvpProfile] };
    const { storage, state } = loadFrom(v1, LEGACY_NATIVE_LOCAL_STATE_KEY);
    expect(state.manualTaskRecords).toEqual([manual]);
    expect(state.logsTaskRecordsByCandidate).toEqual({ 'p1:pvp': [logged] });
    expect(state.selectedProfilesByMode).toEqual({ pvp: 'p1:pvp' });
    expect(JSON.parse(storage.getItem(NATIVE_LOCAL_STATE_KEY) ?? 'null')).toEqual(state);
    expect(storage.getItem(LEGACY_NATIVE_LOCAL_STATE_KEY)).toBe(JSON.stringify(v1));
    // Once v2 exists the v1 record is never read again.
    storage.setItem(LEGACY_NATIVE_LOCAL_STATE_KEY, JSON.stringify({ screenshotCount: 9 }));
    const writes = storage.writes;
    expect(loadNativeLocalState(storage).screenshotCount).toBe(0);
    expect(storage.writes).toBe(writes);
  });

  it.each([
    { name: 'no storage', storage: null },
    { name: 'storage refusing reads', storage: new ThrowingStorage() },
    { name: 'nothing stored', storage: new MemoryStorage() },
    { name: 'text that is not JSON', storage: new MemoryStorage({ [NATIVE_LOCAL_STATE_KEY]: '{oops' }) },
  ])('gives the defaults with $name', ({ storage }) => {
    expect(loadNativeLocalState(storage)).toBe(defaultNativeLocalState);
  });
});

describe('saveNativeLocalState', () => {
  it('writes the normalised record whole, in field order, and survives a refusing storage', () => {
    const storage = new MemoryStorage();
    const state = {
      ...defaultNativeLocalState,
      screenshotCount: -1,
      manualTaskRecords: [{ ...manual, lifecycle: 'disabled', extra: true }],
    } as unknown as NativeLocalState;
    saveNativeLocalState(state, storage);
    const text = storage.getItem(NATIVE_LOCAL_STATE_KEY) ?? '';
    expect(Object.keys(JSON.parse(text))).toEqual(Object.keys(defaultNativeLocalState));
    expect(JSON.parse(text)).toMatchObject({ screenshotCount: 0, manualTaskRecords: [manual] });
    expect(text).toContain(
      `{"taskId":"${T1}","generationId":"local-manual","source":{"logs":false,"manual":true},"logsLifecycle":null,"userOverride":null,"lifecycle":"active"}`,
    );
    expect(() => saveNativeLocalState(state, new ThrowingStorage())).not.toThrow();
  });
});
