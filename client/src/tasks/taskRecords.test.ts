import { describe, expect, it } from 'vitest';
import type { TaskDefinition } from '../data/types';
import {
  activeTaskIdsForSharing,
  applyLogsGeneration,
  applyLogsScanToTaskRecords,
  applyLogsTaskEvent,
  createManualTaskRecord,
  mergeTaskRecords,
  normalizeStoredTaskRecord,
  sameTaskRecords,
  summarizeSharedTasks,
  taskAttentionAfterScan,
  tasksForMapAndMode,
  transitionTaskRecords,
  visibleSharedTasks,
  type LogsTaskEvent,
  type TaskAction,
  type TaskRecord,
} from './taskRecords';

const T1 = 'aaaaaaaaaaaaaaaaaaaaaaa1';
const T2 = 'aaaaaaaaaaaaaaaaaaaaaaa2';
const known = new Set([T1, T2]);

function event(status: string, generationId = 'g1', taskId = T1, candidateKey = 'A:pvp'): LogsTaskEvent {
  return { taskId, status, candidateKey, generationId };
}

/** Runs events over one log list and returns the merged state of T1 with the given manual list. */
function play(manual: readonly TaskRecord[], steps: readonly (LogsTaskEvent | TaskAction)[]) {
  let lists = { manual, logs: [] as readonly TaskRecord[] };
  for (const step of steps) {
    lists =
      typeof step === 'string'
        ? transitionTaskRecords(lists.manual, lists.logs, T1, step)
        : { ...lists, logs: applyLogsTaskEvent(lists.logs, step) };
  }
  return { ...lists, merged: mergeTaskRecords(lists.manual, lists.logs) };
}

describe('the lifecycle of a task through hand selection, logs and overrides', () => {
  it('a hand-selected task started in the logs shows once, stays active after finishing, and is disabled once unselected', () => {
    const started = play([createManualTaskRecord(T1)], [event('started')]);
    expect(started.merged).toEqual([
      {
        taskId: T1,
        generationId: 'g1',
        source: { logs: true, manual: true },
        logsLifecycle: 'active',
        userOverride: null,
        lifecycle: 'active',
      },
    ]);
    const finished = play([createManualTaskRecord(T1)], [event('started'), event('finished')]);
    expect(finished.merged[0].lifecycle).toBe('active');
    const dropped = transitionTaskRecords(finished.manual, finished.logs, T1, 'manual-toggle');
    expect(dropped.manual).toEqual([]);
    expect(mergeTaskRecords(dropped.manual, dropped.logs)[0].lifecycle).toBe('disabled');
  });

  it.each([
    {
      name: 'hold on a hand and log task, then started: still held',
      manual: true,
      steps: ['hold', event('started')],
      lifecycle: 'hold',
    },
    {
      name: 'hold, then finished clears the hold (hand-selected)',
      manual: true,
      steps: ['hold', event('finished')],
      lifecycle: 'active',
    },
    {
      name: 'hold, then finished clears the hold (log only)',
      manual: false,
      steps: ['hold', event('finished')],
      lifecycle: 'disabled',
    },
    { name: 'disable survives finished', manual: true, steps: ['disable', event('finished')], lifecycle: 'disabled' },
    {
      name: 'a new generation drops the disable',
      manual: true,
      steps: ['disable', event('started', 'g2')],
      lifecycle: 'active',
    },
    { name: 'activate after hold', manual: false, steps: ['hold', 'activate'], lifecycle: 'active' },
  ] as const)('$name', ({ manual, steps, lifecycle }) => {
    const result = play(manual ? [createManualTaskRecord(T1)] : [], [event('started'), ...steps]);
    expect(result.merged.map((record) => record.lifecycle)).toEqual([lifecycle]);
    // The override goes on the log record; the hand-made record is untouched.
    if (manual) expect(result.manual).toEqual([createManualTaskRecord(T1)]);
  });

  it('an override on the hand selection moves to an override-free log record when the selection is toggled off', () => {
    const held = transitionTaskRecords([createManualTaskRecord(T1)], [], T1, 'hold');
    expect(held.manual[0]).toMatchObject({ userOverride: 'hold', lifecycle: 'hold' });
    const logs = applyLogsTaskEvent([], event('started'));
    const off = transitionTaskRecords(held.manual, logs, T1, 'manual-toggle');
    expect(off.manual).toEqual([]);
    expect(off.logs[0]).toMatchObject({ userOverride: 'hold', lifecycle: 'hold' });
    // A log record with its own override keeps it.
    const ownOverride = transitionTaskRecords(
      held.manual,
      [{ ...logs[0], userOverride: 'disabled', lifecycle: 'disabled' }],
      T1,
      'manual-toggle',
    );
    expect(ownOverride.logs[0].userOverride).toBe('disabled');
  });

  it('a transition of an untracked task changes nothing and keeps the lists', () => {
    const manual = [createManualTaskRecord(T2)];
    const logs: TaskRecord[] = [];
    const result = transitionTaskRecords(manual, logs, T1, 'hold');
    expect(result.manual).toBe(manual);
    expect(result.logs).toBe(logs);
  });

  it('the log record’s override wins in the merge; the hand record’s fills in when the log has none', () => {
    const manualHold = [{ ...createManualTaskRecord(T1), userOverride: 'hold' as const, lifecycle: 'hold' as const }];
    const logs = applyLogsTaskEvent([], event('started'));
    expect(mergeTaskRecords(manualHold, logs)[0]).toMatchObject({ userOverride: 'hold', lifecycle: 'hold' });
    const logDisabled = [{ ...logs[0], userOverride: 'disabled' as const, lifecycle: 'disabled' as const }];
    expect(mergeTaskRecords(manualHold, logDisabled)[0]).toMatchObject({
      userOverride: 'disabled',
      lifecycle: 'disabled',
    });
  });

  it('merges manual ids first, then new log ids, and a later duplicate replaces an earlier one', () => {
    const logs = applyLogsTaskEvent(applyLogsTaskEvent([], event('started', 'g1', T2)), event('started', 'g1', T1));
    const manual = [
      createManualTaskRecord(T1),
      { ...createManualTaskRecord(T1), userOverride: 'hold' as const, lifecycle: 'hold' as const },
    ];
    expect(mergeTaskRecords(manual, logs).map((record) => [record.taskId, record.lifecycle])).toEqual([
      [T1, 'hold'],
      [T2, 'active'],
    ]);
  });
});

describe('log events and generations', () => {
  it('a first event makes a log record: active when started, disabled when finished', () => {
    expect(applyLogsTaskEvent([], event('started'))[0]).toMatchObject({
      logsLifecycle: 'active',
      lifecycle: 'active',
      source: { logs: true, manual: false },
    });
    expect(applyLogsTaskEvent([], event('finished'))[0]).toMatchObject({
      logsLifecycle: 'disabled',
      lifecycle: 'disabled',
    });
  });

  it('a generation turns other generations into non-log records and ignores an empty id', () => {
    const logs = applyLogsTaskEvent([], event('started', 'g1'));
    expect(applyLogsGeneration(logs, '')).toBe(logs);
    expect(applyLogsGeneration(logs, 'g1')).toBe(logs);
    expect(applyLogsGeneration(logs, 'g2')[0]).toMatchObject({
      generationId: 'g2',
      source: { logs: false },
      logsLifecycle: null,
      lifecycle: 'disabled',
    });
  });

  it('a scan applies generations before events, per candidate, and drops the old generation', () => {
    const before = {
      'A:pvp': applyLogsTaskEvent([], event('started', 'g1')),
      'B:pve': applyLogsTaskEvent([], event('started', 'g1', T1, 'B:pve')),
    };
    const after = applyLogsScanToTaskRecords(
      before,
      [{ candidateKey: 'A:pvp', generationId: 'g2' }],
      [event('started', 'g2', T2)],
      known,
    );
    expect(after['A:pvp'].map((record) => [record.taskId, record.generationId])).toEqual([[T2, 'g2']]);
    expect(after['B:pve']).toBe(before['B:pve']);
    // A candidate whose events repeat what it holds keeps its list object while another changes.
    const repeated = applyLogsScanToTaskRecords(
      before,
      [],
      [event('started', 'g1', T1, 'B:pve'), event('started', 'g1', T2)],
      known,
    );
    expect(repeated).not.toBe(before);
    expect(repeated['B:pve']).toBe(before['B:pve']);
  });

  it.each([
    { name: 'no generations or events', generations: [], events: [] },
    {
      name: 'events only of unknown tasks',
      generations: [],
      events: [event('started', 'g1', 'bbbbbbbbbbbbbbbbbbbbbbbb')],
    },
    {
      name: 'events and generations without a candidate key',
      generations: [{ candidateKey: '', generationId: 'g9' }],
      events: [event('started', 'g1', T1, '')],
    },
    {
      name: 'a repeat of what is stored',
      generations: [{ candidateKey: 'A:pvp', generationId: 'g1' }],
      events: [event('started')],
    },
  ])('a scan with $name returns the very same object', ({ generations, events }) => {
    const before = { 'A:pvp': applyLogsTaskEvent([], event('started')) };
    expect(applyLogsScanToTaskRecords(before, generations, events, known)).toBe(before);
  });

  it('a candidate without an entry whose events leave nothing gets no entry', () => {
    const before = {};
    const after = applyLogsScanToTaskRecords(before, [{ candidateKey: 'C:pvp', generationId: 'g1' }], [], known);
    expect(after).toBe(before);
    expect(Object.keys(after)).toEqual([]);
  });

  it('a scan flashes newly active tasks of the candidate in force once per started event', () => {
    const events = [
      event('started'),
      event('started'),
      event('started', 'g1', T2, 'B:pve'),
      event('finished', 'g1', T2),
    ];
    const after = mergeTaskRecords([], applyLogsTaskEvent(applyLogsTaskEvent([], events[0]), events[3]));
    expect(taskAttentionAfterScan([], after, events, 'A:pvp', known)).toEqual([T1, T1]);
    expect(taskAttentionAfterScan(after, after, events, 'A:pvp', known)).toEqual([]);
    expect(taskAttentionAfterScan([], after, events, '', known)).toEqual([]);
  });

  it('sameTaskRecords ignores order and compares every tracked field', () => {
    const a = applyLogsTaskEvent(applyLogsTaskEvent([], event('started', 'g1', T1)), event('started', 'g1', T2));
    expect(sameTaskRecords(a, [a[1], a[0]])).toBe(true);
    expect(sameTaskRecords(a, [a[0], { ...a[1], userOverride: 'hold' }])).toBe(false);
    expect(sameTaskRecords(a, [a[0], { ...a[1], taskId: 'other' }])).toBe(false);
  });
});

describe('normalizeStoredTaskRecord', () => {
  const base = { taskId: T1, generationId: 'g1', source: { logs: true, manual: false }, userOverride: null };
  it.each([
    {
      name: 'a log hold without override reads as disabled',
      stored: { ...base, logsLifecycle: 'hold', lifecycle: 'hold' },
      logs: 'disabled',
      lifecycle: 'disabled',
    },
    {
      name: 'a missing logs lifecycle comes from the lifecycle',
      stored: { ...base, lifecycle: 'active' },
      logs: 'active',
      lifecycle: 'active',
    },
    {
      name: 'the override wins over a wrong stored lifecycle',
      stored: { ...base, logsLifecycle: 'active', userOverride: 'hold', lifecycle: 'active' },
      logs: 'active',
      lifecycle: 'hold',
    },
    {
      name: 'an unknown override counts as none',
      stored: { ...base, logsLifecycle: 'active', userOverride: 'paused', lifecycle: 'active' },
      logs: 'active',
      lifecycle: 'active',
    },
    {
      name: 'a manual record is active',
      stored: { ...base, source: { logs: false, manual: true }, lifecycle: 'disabled' },
      logs: null,
      lifecycle: 'active',
    },
  ])('$name', ({ stored, logs, lifecycle }) => {
    expect(normalizeStoredTaskRecord(stored)).toMatchObject({ logsLifecycle: logs, lifecycle });
  });

  it.each([
    null,
    [],
    'x',
    { ...base, lifecycle: 'paused' },
    { ...base, taskId: 3, lifecycle: 'active' },
    { ...base, source: null, lifecycle: 'active' },
  ])('rejects %j', (stored) => expect(normalizeStoredTaskRecord(stored)).toBeNull());
});

describe('catalogue and Room helpers', () => {
  const location = (mapId: string, modes: TaskDefinition['modes']) => ({
    locationId: `${mapId}-1`,
    mapId,
    coordinate: { x: 0, y: 0, z: 0 },
    objectiveLabel: 'o',
    modes,
  });
  const task = (
    taskId: string,
    modes: TaskDefinition['modes'],
    locations: TaskDefinition['locations'],
  ): TaskDefinition => ({
    taskId,
    displayName: { ja: taskId, en: taskId },
    references: { wikiJaUrl: null, merrowdexUrl: '', wikiEnUrl: '' },
    modes,
    locations,
  });

  it('the catalogue needs the mode on both the task and a location of the map', () => {
    const tasks = [
      task('a', ['pvp'], [location('customs', ['pvp'])]),
      task('b', ['pve'], [location('customs', ['pvp'])]),
      task('c', ['pvp', 'pve'], [location('customs', ['pve']), location('woods', ['pvp'])]),
      task('d', ['pvp'], [location('woods', ['pvp']), location('customs', ['pvp'])]),
    ];
    expect(tasksForMapAndMode(tasks, 'customs', 'pvp').map((t) => t.taskId)).toEqual(['a', 'd']);
  });

  it('shares only active records of the given ids, in record order', () => {
    const records = [
      { ...createManualTaskRecord(T2) },
      { ...createManualTaskRecord(T1), lifecycle: 'hold' as const, userOverride: 'hold' as const },
      createManualTaskRecord('x'),
    ];
    expect(activeTaskIdsForSharing(records, new Set([T1, T2]))).toEqual([T2]);
  });

  it('summarises shared tasks of the catalogue per member and hides hidden members except oneself', () => {
    const shared = [
      { taskId: 'a', contributors: ['m1', 'm2'] },
      { taskId: 'b', contributors: ['m2'] },
      { taskId: 'z', contributors: ['m1'] },
    ];
    const summary = summarizeSharedTasks(shared, new Set(['a', 'b']));
    expect(Object.fromEntries(summary.countsByMember)).toEqual({ m1: 1, m2: 2 });
    expect([summary.uniqueCount, summary.totalCount]).toEqual([2, 3]);
    expect(visibleSharedTasks(shared, new Set(['m2', 'm1']), 'm1')).toEqual([
      { taskId: 'a', contributors: ['m1'] },
      { taskId: 'z', contributors: ['m1'] },
    ]);
  });
});
