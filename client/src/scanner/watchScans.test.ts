import { describe, expect, it } from 'vitest';
import type { LogsScanResult } from './localCore';
import { defaultNativeLocalState, type NativeLocalState } from './nativeLocalState';
import { logsScanOutcome, mergeLogsProfiles, ownPositionView, screenshotScanPatch } from './watchScans';

const T1 = 'aaaaaaaaaaaaaaaaaaaaaaa1';
const T2 = 'aaaaaaaaaaaaaaaaaaaaaaa2';
const known = new Set([T1, T2]);
const event = (taskId: string, status: string, candidateKey = 'p1:pvp') => ({
  taskId,
  status,
  candidateKey,
  generationId: 'g1',
});

function scanResult(partial: Partial<LogsScanResult>): LogsScanResult {
  return {
    checkpoints: [{ c: 1 }],
    context: { sessions: { s: 2 } },
    profiles: [],
    generations: [],
    events: [],
    scannedFiles: 3,
    scannedBytes: 2048,
    ...partial,
  };
}

const chosen: NativeLocalState = {
  ...defaultNativeLocalState,
  logsProfiles: [{ candidateKey: 'p1:pvp', mode: 'pvp', label: 'Old' }],
  selectedProfilesByMode: { pvp: 'p1:pvp' },
};

describe('logs scan outcome', () => {
  it('stores the reply, counts its events and flashes only started tasks of the Character in force', () => {
    const result = scanResult({
      profiles: [
        { candidateKey: 'p2:pve', mode: 'pve' },
        { candidateKey: 'p1:pvp', mode: 'pvp', label: 'New' },
      ],
      events: [
        event(T1, 'started'),
        event(T2, 'started', 'p2:pve'),
        event('unknown-task', 'started'),
        event(T2, 'finished'),
      ],
    });
    const outcome = logsScanOutcome(chosen, result, 'pvp', known, '2026-12-16T03:00:00.000Z');
    expect(outcome.attention).toEqual([T1]);
    expect(outcome.patch.logsCheckpoints).toBe(result.checkpoints);
    expect(outcome.patch.logsContext).toBe(result.context);
    expect(outcome.patch.logsProfiles).toEqual([
      { candidateKey: 'p1:pvp', mode: 'pvp', label: 'New' },
      { candidateKey: 'p2:pve', mode: 'pve' },
    ]);
    expect(outcome.patch.lastLogsResult).toEqual({
      scannedFiles: 3,
      scannedBytes: 2048,
      scannedAt: '2026-12-16T03:00:00.000Z',
      taskEvents: 4,
    });
    const records = outcome.patch.logsTaskRecordsByCandidate!;
    expect(records['p1:pvp'].map((record) => [record.taskId, record.lifecycle])).toEqual([
      [T1, 'active'],
      [T2, 'disabled'],
    ]);
    expect(records['p2:pve'].map((record) => record.taskId)).toEqual([T2]);
  });

  it('flashes nothing without a Character for the mode, or for a task already active', () => {
    const started = scanResult({ events: [event(T1, 'started')] });
    expect(logsScanOutcome(chosen, started, 'pve', known, 'now').attention).toEqual([]);
    const once = logsScanOutcome(chosen, started, 'pvp', known, 'now');
    const again = logsScanOutcome({ ...chosen, ...once.patch }, started, 'pvp', known, 'now');
    expect(again.attention).toEqual([]);
  });

  it('keeps the first place of a profile and takes the returned fields', () => {
    const stored = [{ candidateKey: 'a', label: '1' }, { candidateKey: 'b' }];
    expect(
      mergeLogsProfiles(stored, [{ candidateKey: 'c' }, { candidateKey: 'a', label: '2' }]).map((p) => [
        p.candidateKey,
        p.label,
      ]),
    ).toEqual([
      ['a', '2'],
      ['b', undefined],
      ['c', undefined],
    ]);
  });
});

describe('screenshot scan patch', () => {
  const position = {
    mapId: 'customs',
    coordinate: { x: 40, y: 60, z: 0 },
    direction: { x: 1, z: 0, yawDegrees: 90 },
    updatedAt: '2026-12-16T02:59:00Z',
    eventKey: 'e1',
  };

  it('keeps the stored baseline when none comes back, and takes a new position', () => {
    const state = { ...defaultNativeLocalState, screenshotBaselineKey: 'old', screenshotCount: 4 };
    expect(screenshotScanPatch(state, { baselineKey: '', recognizedCount: 5 })).toEqual({
      screenshotBaselineKey: 'old',
      screenshotCount: 5,
    });
    expect(screenshotScanPatch(state, { baselineKey: 'new', recognizedCount: 6, position })).toEqual({
      screenshotBaselineKey: 'new',
      screenshotCount: 6,
      lastSelfPosition: position,
    });
  });

  it('draws a stored position as the own marker and ignores one it cannot read', () => {
    expect(ownPositionView(position, 'local', 'Me', '#112233', 7)).toEqual({
      memberId: 'local',
      mapId: 'customs',
      coordinate: { x: 40, y: 60, z: 0 },
      direction: { x: 1, z: 0, yawDegrees: 90 },
      updatedAt: '2026-12-16T02:59:00Z',
      displayName: 'Me',
      color: '#112233',
      arrivalAt: 7,
      eventKey: 'e1',
    });
    expect(ownPositionView(null, 'local', 'Me', '#112233', undefined)).toBeNull();
    expect(
      ownPositionView({ ...position, coordinate: { x: 'a', y: 1 } }, 'local', 'Me', '#112233', undefined),
    ).toBeNull();
  });
});
