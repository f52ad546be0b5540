// The native local state: what the scanner needs from one request to the next and the user's
// integration choices, kept as one record in web storage and validated field by field.
import { GAME_MODES, type GameMode } from '../data/types';
import { localStorageOrNull, type StorageLike } from '../preferences/storage';
import {
  NO_TASK_RECORDS,
  normalizeStoredTaskRecord,
  type LogsTaskRecordsByCandidate,
  type ModeTaskRecords,
  type TaskRecord,
} from '../tasks/taskRecords';

export const NATIVE_LOCAL_STATE_KEY = 'halvane.native-local-state.v2';
export const LEGACY_NATIVE_LOCAL_STATE_KEY = 'halvane.native-local-state.v1';

/** A profile seen in the logs; the scanner's record, stored as received. */
export interface LogsProfileCandidate {
  readonly candidateKey: string;
  readonly profileKey?: string;
  readonly label?: string;
  readonly mode?: string;
  readonly firstSelectedAt?: string;
  readonly lastSelectedAt?: string;
  readonly [key: string]: unknown;
}

export interface LogsContext {
  readonly sessions: unknown;
  readonly [key: string]: unknown;
}

export interface LogsScanSummary {
  readonly scannedFiles: number;
  readonly scannedBytes: number;
  readonly scannedAt: string;
  readonly taskEvents: number;
}

export type SelectedProfilesByMode = Readonly<Partial<Record<GameMode, string>>>;

export interface NativeLocalState {
  readonly screenshotBaselineKey: string;
  readonly screenshotCount: number;
  /** The scanner's `ScreenshotPosition`, kept as stored. */
  readonly lastSelfPosition: Readonly<Record<string, unknown>> | null;
  /** The scanner's checkpoints, sent back unchanged with the next scan. */
  readonly logsCheckpoints: readonly unknown[];
  readonly logsContext: LogsContext;
  readonly logsProfiles: readonly LogsProfileCandidate[];
  readonly selectedProfileKey: string;
  readonly selectedProfilesByMode: SelectedProfilesByMode;
  readonly manualTaskRecords: readonly TaskRecord[];
  readonly logsTaskRecordsByCandidate: LogsTaskRecordsByCandidate;
  readonly lastLogsResult: LogsScanSummary | null;
}

export const defaultNativeLocalState: NativeLocalState = Object.freeze({
  screenshotBaselineKey: '',
  screenshotCount: 0,
  lastSelfPosition: null,
  logsCheckpoints: Object.freeze([]),
  logsContext: Object.freeze({ sessions: Object.freeze({}) }),
  logsProfiles: Object.freeze([]),
  selectedProfileKey: '',
  selectedProfilesByMode: Object.freeze({}),
  manualTaskRecords: Object.freeze([]),
  logsTaskRecordsByCandidate: Object.freeze({}),
  lastLogsResult: null,
});

/** The log part in its empty form, laid over the state when the logs folder changes. */
export function emptyLogsState(): Pick<
  NativeLocalState,
  | 'logsCheckpoints'
  | 'logsContext'
  | 'logsProfiles'
  | 'selectedProfileKey'
  | 'selectedProfilesByMode'
  | 'logsTaskRecordsByCandidate'
  | 'lastLogsResult'
> {
  return {
    logsCheckpoints: [],
    logsContext: { sessions: {} },
    logsProfiles: [],
    selectedProfileKey: '',
    selectedProfilesByMode: {},
    logsTaskRecordsByCandidate: {},
    lastLogsResult: null,
  };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function manualRecords(values: readonly unknown[]): TaskRecord[] {
  const result: TaskRecord[] = [];
  for (const value of values) {
    const record = normalizeStoredTaskRecord(value);
    if (!record || !record.source.manual) continue;
    result.push({ ...record, source: { logs: false, manual: true }, logsLifecycle: null });
  }
  return result;
}

function logRecords(values: readonly unknown[]): TaskRecord[] {
  const result: TaskRecord[] = [];
  for (const value of values) {
    const record = normalizeStoredTaskRecord(value);
    if (!record || !record.source.logs) continue;
    result.push({ ...record, source: { logs: true, manual: false } });
  }
  return result;
}

function logRecordsByCandidate(value: Record<string, unknown>): Record<string, TaskRecord[]> {
  const result: Record<string, TaskRecord[]> = {};
  for (const [key, list] of Object.entries(value)) {
    if (key === '' || !Array.isArray(list)) continue;
    result[key] = logRecords(list);
  }
  return result;
}

function profilesOf(value: unknown): LogsProfileCandidate[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (entry): entry is LogsProfileCandidate => isObject(entry) && typeof entry.candidateKey === 'string',
  );
}

function isGameMode(value: unknown): value is GameMode {
  return typeof value === 'string' && (GAME_MODES as readonly string[]).includes(value);
}

/** The Character chosen per mode, kept only where a profile of that key and mode exists. */
export function normalizeSelectedProfilesByMode(
  value: unknown,
  profiles: readonly LogsProfileCandidate[],
  legacyKey: string,
): SelectedProfilesByMode {
  const result: Partial<Record<GameMode, string>> = {};
  if (!isObject(value)) {
    const legacy = profiles.find((profile) => profile.candidateKey === legacyKey);
    if (legacyKey !== '' && legacy && isGameMode(legacy.mode)) result[legacy.mode] = legacy.candidateKey;
    return result;
  }
  for (const mode of GAME_MODES) {
    const key = value[mode];
    if (typeof key === 'string' && profiles.some((profile) => profile.candidateKey === key && profile.mode === mode))
      result[mode] = key;
  }
  return result;
}

/** The candidate whose log task records are in force for the mode, or "" when none is chosen. */
export function selectedCandidateForMode(state: NativeLocalState, mode: GameMode): string {
  const key = state.selectedProfilesByMode[mode];
  if (typeof key !== 'string') return '';
  return state.logsProfiles.some((profile) => profile.candidateKey === key && profile.mode === mode) ? key : '';
}

/** The task records stored for a mode: the hand-made ones and the chosen Character's. */
export function modeTaskRecords(state: NativeLocalState, mode: GameMode): ModeTaskRecords {
  const candidate = selectedCandidateForMode(state, mode);
  const logs = candidate !== '' ? (state.logsTaskRecordsByCandidate[candidate] ?? NO_TASK_RECORDS) : NO_TASK_RECORDS;
  return { manual: state.manualTaskRecords, candidate, logs };
}

/** The patch that stores a mode's new records; without a Character chosen the log store is left alone. */
export function taskRecordsPatch(state: NativeLocalState, next: ModeTaskRecords): Partial<NativeLocalState> {
  const byCandidate = state.logsTaskRecordsByCandidate;
  const prior = next.candidate !== '' ? (byCandidate[next.candidate] ?? NO_TASK_RECORDS) : NO_TASK_RECORDS;
  const logsTaskRecordsByCandidate =
    next.candidate === '' || next.logs === prior ? byCandidate : { ...byCandidate, [next.candidate]: next.logs };
  return { manualTaskRecords: next.manual, logsTaskRecordsByCandidate };
}

/** Builds the normalised record, fields in their stored order, from any parsed value. */
export function normalizeNativeLocalState(stored: unknown): NativeLocalState {
  const record = isObject(stored) ? stored : {};
  const legacy = Array.isArray(record.taskRecords) ? record.taskRecords : [];
  const manualTaskRecords = manualRecords(Array.isArray(record.manualTaskRecords) ? record.manualTaskRecords : legacy);
  const selectedProfileKey = typeof record.selectedProfileKey === 'string' ? record.selectedProfileKey : '';
  const logsProfiles = profilesOf(record.logsProfiles);
  let logsTaskRecordsByCandidate: Record<string, TaskRecord[]> = {};
  if (isObject(record.logsTaskRecordsByCandidate)) {
    logsTaskRecordsByCandidate = logRecordsByCandidate(record.logsTaskRecordsByCandidate);
  } else if (selectedProfileKey !== '') {
    logsTaskRecordsByCandidate = { [selectedProfileKey]: logRecords(legacy) };
  }
  const count = record.screenshotCount;
  return {
    screenshotBaselineKey: typeof record.screenshotBaselineKey === 'string' ? record.screenshotBaselineKey : '',
    screenshotCount: typeof count === 'number' && Number.isFinite(count) ? Math.max(0, count) : 0,
    lastSelfPosition: isObject(record.lastSelfPosition) ? record.lastSelfPosition : null,
    logsCheckpoints: Array.isArray(record.logsCheckpoints) ? record.logsCheckpoints : [],
    logsContext:
      isObject(record.logsContext) && 'sessions' in record.logsContext
        ? (record.logsContext as LogsContext)
        : { sessions: {} },
    logsProfiles,
    selectedProfileKey,
    selectedProfilesByMode: normalizeSelectedProfilesByMode(
      record.selectedProfilesByMode,
      logsProfiles,
      selectedProfileKey,
    ),
    manualTaskRecords,
    logsTaskRecordsByCandidate,
    lastLogsResult: isObject(record.lastLogsResult) ? (record.lastLogsResult as unknown as LogsScanSummary) : null,
  };
}

/** Reads the record once at start; never fails. A v1 record is migrated and saved under v2. */
export function loadNativeLocalState(storage: StorageLike | null = localStorageOrNull()): NativeLocalState {
  if (!storage) return defaultNativeLocalState;
  try {
    const current = storage.getItem(NATIVE_LOCAL_STATE_KEY);
    const text = current || storage.getItem(LEGACY_NATIVE_LOCAL_STATE_KEY);
    if (!text) return defaultNativeLocalState;
    const state = normalizeNativeLocalState(JSON.parse(text));
    if (!current) storage.setItem(NATIVE_LOCAL_STATE_KEY, JSON.stringify(state));
    return state;
  } catch {
    return defaultNativeLocalState;
  }
}

/** Writes the whole record, normalised; without storage or when storage refuses, nothing happens. */
export function saveNativeLocalState(
  state: NativeLocalState,
  storage: StorageLike | null = localStorageOrNull(),
): void {
  if (!storage) return;
  try {
    storage.setItem(NATIVE_LOCAL_STATE_KEY, JSON.stringify(normalizeNativeLocalState(state)));
  } catch {
    // The application keeps working on its in-memory state.
  }
}
