// What one scan's reply changes in the native local state, as pure functions over plain values.
import type { GameMode } from '../data/types';
import type { SelfPositionView } from '../map/mapTypes';
import {
  applyLogsScanToTaskRecords,
  mergeTaskRecords,
  NO_TASK_RECORDS,
  taskAttentionAfterScan,
  type TaskRecord,
} from '../tasks/taskRecords';
import type { LogsScanResult, ScreenshotScanResult } from './localCore';
import { selectedCandidateForMode, type LogsProfileCandidate, type NativeLocalState } from './nativeLocalState';

/** Stored profiles followed by the returned ones, one per key, a returned one replacing a stored one. */
export function mergeLogsProfiles(
  stored: readonly LogsProfileCandidate[],
  returned: readonly LogsProfileCandidate[],
): LogsProfileCandidate[] {
  const byKey = new Map<string, LogsProfileCandidate>();
  for (const profile of stored) if (!byKey.has(profile.candidateKey)) byKey.set(profile.candidateKey, profile);
  for (const profile of returned) {
    if (typeof profile?.candidateKey === 'string') byKey.set(profile.candidateKey, profile);
  }
  return [...byKey.values()];
}

function recordsFor(
  state: NativeLocalState,
  byCandidate: NativeLocalState['logsTaskRecordsByCandidate'],
  candidate: string,
): TaskRecord[] {
  const logs = candidate !== '' ? (byCandidate[candidate] ?? NO_TASK_RECORDS) : NO_TASK_RECORDS;
  return mergeTaskRecords(state.manualTaskRecords, logs);
}

export interface LogsScanOutcome {
  readonly patch: Partial<NativeLocalState>;
  /** Task ids whose attention mark flashes, in event order. */
  readonly attention: readonly string[];
}

export function logsScanOutcome(
  state: NativeLocalState,
  result: LogsScanResult,
  mode: GameMode,
  knownTaskIds: ReadonlySet<string>,
  scannedAt: string,
): LogsScanOutcome {
  const events = Array.isArray(result.events) ? result.events : [];
  const generations = Array.isArray(result.generations) ? result.generations : [];
  const logsProfiles = mergeLogsProfiles(state.logsProfiles, Array.isArray(result.profiles) ? result.profiles : []);
  const candidate = selectedCandidateForMode({ ...state, logsProfiles }, mode);
  const before = recordsFor(state, state.logsTaskRecordsByCandidate, candidate);
  const byCandidate = applyLogsScanToTaskRecords(state.logsTaskRecordsByCandidate, generations, events, knownTaskIds);
  const after = recordsFor(state, byCandidate, candidate);
  return {
    patch: {
      logsCheckpoints: Array.isArray(result.checkpoints) ? result.checkpoints : [],
      logsContext: typeof result.context === 'object' && result.context !== null ? result.context : { sessions: {} },
      logsProfiles,
      logsTaskRecordsByCandidate: byCandidate,
      lastLogsResult: {
        scannedFiles: result.scannedFiles,
        scannedBytes: result.scannedBytes,
        scannedAt,
        taskEvents: events.length,
      },
    },
    attention: taskAttentionAfterScan(before, after, events, candidate, knownTaskIds),
  };
}

export function screenshotScanPatch(state: NativeLocalState, result: ScreenshotScanResult): Partial<NativeLocalState> {
  const baselineKey =
    typeof result.baselineKey === 'string' && result.baselineKey !== ''
      ? result.baselineKey
      : state.screenshotBaselineKey;
  const count =
    typeof result.recognizedCount === 'number' && Number.isFinite(result.recognizedCount)
      ? result.recognizedCount
      : state.screenshotCount;
  const patch: Partial<NativeLocalState> = { screenshotBaselineKey: baselineKey, screenshotCount: count };
  const position = result.position;
  return typeof position === 'object' && position !== null && !Array.isArray(position)
    ? { ...patch, lastSelfPosition: position }
    : patch;
}

interface StoredPosition {
  readonly mapId: string;
  readonly coordinate: { readonly x: number; readonly y: number; readonly z?: number };
  readonly direction: { readonly x: number; readonly z: number; readonly yawDegrees: number };
  readonly updatedAt: string;
  readonly eventKey?: string;
}

function finite(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

function isPosition(value: unknown): value is Readonly<Record<string, unknown>> & StoredPosition {
  if (typeof value !== 'object' || value === null) return false;
  const position = value as Record<string, unknown>;
  const coordinate = position.coordinate as Record<string, unknown> | null | undefined;
  const direction = position.direction as Record<string, unknown> | null | undefined;
  return (
    typeof position.mapId === 'string' &&
    typeof position.updatedAt === 'string' &&
    typeof coordinate === 'object' &&
    coordinate !== null &&
    finite(coordinate.x) &&
    finite(coordinate.y) &&
    typeof direction === 'object' &&
    direction !== null &&
    finite(direction.yawDegrees)
  );
}

/** The own marker from the stored position, or null when nothing readable is stored. */
export function ownPositionView(
  stored: Readonly<Record<string, unknown>> | null,
  memberId: string,
  displayName: string,
  color: string,
  arrivalAt: number | undefined,
): SelfPositionView | null {
  if (!isPosition(stored)) return null;
  const direction = stored.direction;
  return {
    memberId,
    mapId: stored.mapId,
    coordinate: {
      x: stored.coordinate.x,
      y: stored.coordinate.y,
      z: finite(stored.coordinate.z) ? stored.coordinate.z : 0,
    },
    direction: {
      x: finite(direction.x) ? direction.x : 0,
      z: finite(direction.z) ? direction.z : 0,
      yawDegrees: direction.yawDegrees,
    },
    updatedAt: stored.updatedAt,
    displayName,
    color,
    ...(arrivalAt !== undefined ? { arrivalAt } : {}),
    ...(typeof stored.eventKey === 'string' ? { eventKey: stored.eventKey } : {}),
  };
}
