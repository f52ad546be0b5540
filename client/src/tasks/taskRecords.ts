// Task records: the hand-made and log-made stores, the lifecycle rule and the pure
// transitions over them. Every function returns new lists and never changes its inputs.
import type { GameMode, TaskDefinition } from '../data/types';
import type { SharedTask } from './sharedTask';

export type TaskLifecycle = 'active' | 'hold' | 'disabled';
export type TaskAction = 'manual-toggle' | 'hold' | 'activate' | 'disable';

export interface TaskRecordSource {
  readonly logs: boolean;
  readonly manual: boolean;
}

export interface TaskRecord {
  readonly taskId: string;
  readonly generationId: string;
  readonly source: TaskRecordSource;
  readonly logsLifecycle: TaskLifecycle | null;
  readonly userOverride: TaskLifecycle | null;
  readonly lifecycle: TaskLifecycle;
}

/** A task notification as the log scan reports it; only these fields are read here. */
export interface LogsTaskEvent {
  readonly taskId: string;
  readonly status: string;
  readonly candidateKey: string;
  readonly generationId: string;
}

/** A Character re-creation reported by the log scan. */
export interface LogsGenerationEvent {
  readonly candidateKey: string;
  readonly generationId: string;
}

export type LogsTaskRecordsByCandidate = Readonly<Record<string, readonly TaskRecord[]>>;

export const MANUAL_GENERATION_ID = 'local-manual';

/** The one empty list used for a candidate without an entry, so unchanged inputs keep their identity. */
export const NO_TASK_RECORDS: readonly TaskRecord[] = Object.freeze([]);

/** The stored records of one mode: the hand-made ones and the log records of the Character chosen for it. */
export interface ModeTaskRecords {
  readonly manual: readonly TaskRecord[];
  /** The chosen Character ("" for none: its log records are then empty). */
  readonly candidate: string;
  readonly logs: readonly TaskRecord[];
}

/** Where the records are kept: read and written when a handler runs, not as a render saw them. */
export interface TaskRecordStore {
  readonly latest: (mode: GameMode) => ModeTaskRecords;
  /** Stores new records; without a Character chosen the log records are left alone. */
  readonly save: (next: ModeTaskRecords) => void;
}

const LIFECYCLES: readonly TaskLifecycle[] = ['active', 'hold', 'disabled'];

export function isTaskLifecycle(value: unknown): value is TaskLifecycle {
  return typeof value === 'string' && (LIFECYCLES as readonly string[]).includes(value);
}

/** Builds a record in the stored field order. */
function taskRecord(
  taskId: string,
  generationId: string,
  source: TaskRecordSource,
  logsLifecycle: TaskLifecycle | null,
  userOverride: TaskLifecycle | null,
): TaskRecord {
  const lifecycle = lifecycleOf(source, logsLifecycle, userOverride);
  return {
    taskId,
    generationId,
    source: { logs: source.logs, manual: source.manual },
    logsLifecycle,
    userOverride,
    lifecycle,
  };
}

function lifecycleOf(
  source: TaskRecordSource,
  logsLifecycle: TaskLifecycle | null,
  userOverride: TaskLifecycle | null,
): TaskLifecycle {
  if (userOverride !== null) return userOverride;
  if (source.manual) return 'active';
  return logsLifecycle ?? 'disabled';
}

export function createManualTaskRecord(taskId: string, generationId: string = MANUAL_GENERATION_ID): TaskRecord {
  return taskRecord(taskId, generationId, { logs: false, manual: true }, null, null);
}

/** The override wins; else a hand selection is active; else what the logs said; else disabled. */
export function resolveTaskLifecycle(record: TaskRecord): TaskLifecycle {
  return lifecycleOf(record.source, record.logsLifecycle, record.userOverride);
}

function withLifecycle(record: TaskRecord): TaskRecord {
  const lifecycle = resolveTaskLifecycle(record);
  return lifecycle === record.lifecycle ? record : { ...record, lifecycle };
}

const ACTION_LIFECYCLE: Readonly<Record<Exclude<TaskAction, 'manual-toggle'>, TaskLifecycle>> = {
  hold: 'hold',
  activate: 'active',
  disable: 'disabled',
};

export function applyTaskAction(record: TaskRecord, action: TaskAction): TaskRecord {
  if (action === 'manual-toggle') return record;
  const state = ACTION_LIFECYCLE[action];
  return { ...record, userOverride: state, lifecycle: state };
}

export interface TaskRecordLists {
  readonly manual: readonly TaskRecord[];
  readonly logs: readonly TaskRecord[];
}

/** The user's transition of one task over the manual list and the log list of the candidate in force. */
export function transitionTaskRecords(
  manual: readonly TaskRecord[],
  logs: readonly TaskRecord[],
  taskId: string,
  action: TaskAction,
): TaskRecordLists {
  if (action === 'manual-toggle') {
    const own = manual.find((record) => record.taskId === taskId && record.source.manual);
    if (!own) return { manual: [...manual, createManualTaskRecord(taskId)], logs };
    const nextManual = manual.filter((record) => !(record.taskId === taskId && record.source.manual));
    const override = own.userOverride;
    if (override === null) return { manual: nextManual, logs };
    // The user's choice on the hand selection stays with the log record that remains.
    let moved = false;
    const nextLogs = logs.map((record) => {
      if (record.taskId !== taskId || !record.source.logs || record.userOverride !== null) return record;
      moved = true;
      return withLifecycle({ ...record, userOverride: override });
    });
    return { manual: nextManual, logs: moved ? nextLogs : logs };
  }
  const logIndex = logs.findIndex((record) => record.taskId === taskId && record.source.logs);
  if (logIndex >= 0) {
    const nextLogs = logs.slice();
    nextLogs[logIndex] = applyTaskAction(logs[logIndex], action);
    return { manual, logs: nextLogs };
  }
  if (!manual.some((record) => record.taskId === taskId)) return { manual, logs };
  return {
    manual: manual.map((record) => (record.taskId === taskId ? applyTaskAction(record, action) : record)),
    logs,
  };
}

/** The records in force: one record per task, the log record carrying a hand selection. */
export function mergeTaskRecords(manual: readonly TaskRecord[], logs: readonly TaskRecord[]): TaskRecord[] {
  const manualById = new Map<string, TaskRecord>();
  for (const record of manual) if (record.source.manual) manualById.set(record.taskId, record);
  const logsById = new Map<string, TaskRecord>();
  for (const record of logs) if (record.source.logs) logsById.set(record.taskId, record);
  const order = [...manualById.keys()];
  for (const taskId of logsById.keys()) if (!manualById.has(taskId)) order.push(taskId);
  return order.map((taskId) => {
    const own = manualById.get(taskId);
    const logged = logsById.get(taskId);
    if (own && logged) {
      return withLifecycle({
        ...logged,
        source: { logs: true, manual: true },
        userOverride: logged.userOverride ?? own.userOverride,
      });
    }
    return withLifecycle((own ?? logged) as TaskRecord);
  });
}

function sameRecord(a: TaskRecord, b: TaskRecord): boolean {
  return (
    a.generationId === b.generationId &&
    a.lifecycle === b.lifecycle &&
    a.logsLifecycle === b.logsLifecycle &&
    a.userOverride === b.userOverride &&
    a.source.logs === b.source.logs &&
    a.source.manual === b.source.manual
  );
}

/** Equal as sets keyed by task id; order does not matter. */
export function sameTaskRecords(a: readonly TaskRecord[], b: readonly TaskRecord[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  const byId = new Map<string, TaskRecord>();
  for (const record of b) byId.set(record.taskId, record);
  return a.every((record) => {
    const other = byId.get(record.taskId);
    return other !== undefined && sameRecord(record, other);
  });
}

/** A Character re-created: its older generations' log records lose their log backing. */
export function applyLogsGeneration(logs: readonly TaskRecord[], generationId: string): readonly TaskRecord[] {
  if (generationId === '') return logs;
  if (!logs.some((record) => record.source.logs && record.generationId !== generationId)) return logs;
  return logs.map((record) =>
    record.source.logs && record.generationId !== generationId
      ? taskRecord(record.taskId, generationId, { logs: false, manual: record.source.manual }, null, null)
      : record,
  );
}

export function applyLogsTaskEvent(logs: readonly TaskRecord[], event: LogsTaskEvent): readonly TaskRecord[] {
  const finished = event.status === 'finished';
  const reported: TaskLifecycle = finished ? 'disabled' : 'active';
  const index = logs.findIndex((record) => record.taskId === event.taskId);
  if (index < 0) {
    return [...logs, taskRecord(event.taskId, event.generationId, { logs: true, manual: false }, reported, null)];
  }
  const old = logs[index];
  let next: TaskRecord;
  if (old.generationId !== event.generationId) {
    next = taskRecord(event.taskId, event.generationId, { logs: true, manual: old.source.manual }, reported, null);
  } else if (!finished) {
    const held = old.userOverride === 'hold' || old.userOverride === 'disabled';
    next = {
      ...old,
      source: { logs: true, manual: old.source.manual },
      logsLifecycle: 'active',
      lifecycle: held ? old.lifecycle : 'active',
    };
  } else {
    const userOverride = old.userOverride === 'disabled' ? 'disabled' : null;
    next = withLifecycle({
      ...old,
      source: { logs: true, manual: old.source.manual },
      logsLifecycle: 'disabled',
      userOverride,
    });
  }
  const result = logs.slice();
  result[index] = next;
  return result;
}

function logRecordsOnly(records: readonly TaskRecord[]): readonly TaskRecord[] {
  return records.every((record) => record.source.logs) ? records : records.filter((record) => record.source.logs);
}

/**
 * Folds one scan's generations, then its task events, into the per-candidate log stores.
 * Returns the very object passed in when nothing changed, and keeps unchanged lists as they were.
 */
export function applyLogsScanToTaskRecords(
  byCandidate: LogsTaskRecordsByCandidate,
  generations: readonly LogsGenerationEvent[],
  events: readonly LogsTaskEvent[],
  knownTaskIds: ReadonlySet<string>,
): LogsTaskRecordsByCandidate {
  if (generations.length === 0 && events.length === 0) return byCandidate;
  const copy: Record<string, readonly TaskRecord[]> = { ...byCandidate };
  const touched = new Set<string>();
  const current = (key: string) => (Object.hasOwn(copy, key) ? copy[key] : NO_TASK_RECORDS);
  for (const generation of generations) {
    if (generation.candidateKey === '') continue;
    touched.add(generation.candidateKey);
    copy[generation.candidateKey] = logRecordsOnly(
      applyLogsGeneration(current(generation.candidateKey), generation.generationId),
    );
  }
  for (const event of events) {
    if (event.candidateKey === '' || !knownTaskIds.has(event.taskId)) continue;
    touched.add(event.candidateKey);
    copy[event.candidateKey] = logRecordsOnly(applyLogsTaskEvent(current(event.candidateKey), event));
  }
  let changed = false;
  for (const key of touched) {
    const had = Object.hasOwn(byCandidate, key);
    const old = had ? byCandidate[key] : NO_TASK_RECORDS;
    if (sameTaskRecords(old, copy[key])) {
      if (had) copy[key] = old;
      else delete copy[key];
    } else {
      changed = true;
    }
  }
  return changed ? copy : byCandidate;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Repairs one stored record, or gives null when it cannot be read. */
export function normalizeStoredTaskRecord(value: unknown): TaskRecord | null {
  if (!isObject(value)) return null;
  const { taskId, generationId, source, lifecycle } = value;
  if (typeof taskId !== 'string' || typeof generationId !== 'string') return null;
  if (source === undefined || source === null || !isTaskLifecycle(lifecycle)) return null;
  const fromLogs = isObject(source) && source.logs === true;
  const byHand = isObject(source) && source.manual === true;
  let logsLifecycle: TaskLifecycle | null = isTaskLifecycle(value.logsLifecycle)
    ? value.logsLifecycle
    : fromLogs
      ? lifecycle
      : null;
  // An override outside the three states would become the lifecycle itself; it counts as none.
  const userOverride = isTaskLifecycle(value.userOverride) ? value.userOverride : null;
  if (fromLogs && logsLifecycle === 'hold' && userOverride === null) logsLifecycle = 'disabled';
  return taskRecord(taskId, generationId, { logs: fromLogs, manual: byHand }, logsLifecycle, userOverride);
}

/** The task panel's catalogue: tasks of the mode with a location of the mode on the map. */
export function tasksForMapAndMode(tasks: readonly TaskDefinition[], mapId: string, mode: GameMode): TaskDefinition[] {
  return tasks.filter(
    (task) =>
      task.modes.includes(mode) &&
      task.locations.some((location) => location.mapId === mapId && location.modes.includes(mode)),
  );
}

export function activeTaskIdsForSharing(records: readonly TaskRecord[], taskIds: ReadonlySet<string>): string[] {
  return records
    .filter((record) => record.lifecycle === 'active' && taskIds.has(record.taskId))
    .map((record) => record.taskId);
}

export interface SharedTaskSummary {
  readonly countsByMember: ReadonlyMap<string, number>;
  readonly uniqueCount: number;
  readonly totalCount: number;
}

export function summarizeSharedTasks(shared: readonly SharedTask[], taskIds: ReadonlySet<string>): SharedTaskSummary {
  const perMember = new Map<string, Set<string>>();
  const counted = new Set<string>();
  for (const task of shared) {
    if (!taskIds.has(task.taskId)) continue;
    for (const memberId of task.contributors) {
      let tasks = perMember.get(memberId);
      if (!tasks) perMember.set(memberId, (tasks = new Set()));
      tasks.add(task.taskId);
      counted.add(task.taskId);
    }
  }
  const countsByMember = new Map<string, number>();
  let totalCount = 0;
  for (const [memberId, tasks] of perMember) {
    countsByMember.set(memberId, tasks.size);
    totalCount += tasks.size;
  }
  return { countsByMember, uniqueCount: counted.size, totalCount };
}

/** Hides the contributions of hidden members, never one's own; tasks left with nobody drop out. */
export function visibleSharedTasks(
  shared: readonly SharedTask[],
  hiddenMemberIds: ReadonlySet<string>,
  ownMemberId: string,
): SharedTask[] {
  const result: SharedTask[] = [];
  for (const task of shared) {
    const contributors = task.contributors.filter(
      (memberId) => memberId === ownMemberId || !hiddenMemberIds.has(memberId),
    );
    if (contributors.length === 0) continue;
    result.push(contributors.length === task.contributors.length ? task : { ...task, contributors });
  }
  return result;
}

/**
 * The task ids a logs scan flashes, once per "started" event of the candidate in force whose
 * task was not active in the records in force before the scan and is active after it.
 */
export function taskAttentionAfterScan(
  before: readonly TaskRecord[],
  after: readonly TaskRecord[],
  events: readonly LogsTaskEvent[],
  candidateKey: string,
  knownTaskIds: ReadonlySet<string>,
): string[] {
  if (candidateKey === '') return [];
  const lifecycle = (records: readonly TaskRecord[], taskId: string) =>
    records.find((record) => record.taskId === taskId)?.lifecycle;
  return events
    .filter(
      (event) =>
        event.status === 'started' &&
        event.candidateKey === candidateKey &&
        knownTaskIds.has(event.taskId) &&
        lifecycle(before, event.taskId) !== 'active' &&
        lifecycle(after, event.taskId) === 'active',
    )
    .map((event) => event.taskId);
}
