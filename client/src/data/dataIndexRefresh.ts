// Start-up and the online check of the data index against the download host.
import { currentDataIndex, setCurrentDataIndex } from './currentIndex';
import type { DataIndexStatus } from './dataIndexStatus';
import { pageStorage, type DataIndexStorage } from './dataIndexStorage';
import { updateDataIndex } from './dataIndexUpdate';
import { loadStoredDataIndex, removeLeftoverPendingSave } from './storedIndex';
import type { DataIndex, DataRevisionPair } from './types';
import { parseVerifiedDataIndex } from './verifiedIndex';

/** Caps on what the download host may send; larger bodies fail the check. */
export const MAX_REVISION_BYTES = 64 * 1024;
export const MAX_INDEX_BYTES = 16 * 1024 * 1024;
const DEFAULT_REVISION_TIMEOUT_MS = 30_000;
const DEFAULT_INDEX_TIMEOUT_MS = 120_000;
const SHA256 = /^[0-9a-f]{64}$/;

export interface DataIndexEndpoints {
  readonly revisionUrl: string;
  readonly indexUrl: string;
}

/** The deployment's endpoint settings, trimmed; an absent value reads as empty. */
export function dataIndexEndpoints(env: Record<string, unknown> = import.meta.env): DataIndexEndpoints {
  const read = (key: string) => (typeof env[key] === 'string' ? env[key].trim() : '');
  return {
    revisionUrl: read('VITE_HALVANE_DATA_REVISION_URL'),
    indexUrl: read('VITE_HALVANE_DATA_INDEX_URL'),
  };
}

// ---- start ----

/** Start-up of the index in force: the stored last-good copy when it still fits this build. */
export function startDataIndex(
  storage: DataIndexStorage | null,
  hasPageWindow = typeof window !== 'undefined',
): DataIndexStatus {
  if (!hasPageWindow) return { kind: 'unavailable' };
  removeLeftoverPendingSave(storage);
  const stored = loadStoredDataIndex(storage);
  if (stored !== null) {
    try {
      setCurrentDataIndex(stored.index);
      return { kind: 'last-good', savedAt: stored.savedAt };
    } catch {
      // cannot happen for an accepted copy; fall through to the index in force
    }
  }
  return { kind: currentDataIndex().status === 'available' ? 'current' : 'unavailable' };
}

/** After leaving a Room: the stored copy, when accepted, comes back into force. */
export function reloadStoredDataIndex(storage: DataIndexStorage | null): DataIndexStatus | null {
  const stored = loadStoredDataIndex(storage);
  if (stored === null) return null;
  setCurrentDataIndex(stored.index);
  return { kind: 'current' };
}

// ---- online check ----

export interface DataIndexRefreshEnvironment {
  readonly hasPageWindow: boolean;
  readonly endpoints: DataIndexEndpoints;
  readonly fetch: typeof fetch;
  readonly storage: DataIndexStorage | null;
  readonly now?: () => Date;
  readonly revisionTimeoutMs?: number;
  readonly indexTimeoutMs?: number;
}

/** What the root component hands in: its status slot, its Room index and its data counters. */
export interface DataIndexRefreshTarget {
  setStatus(status: DataIndexStatus): void;
  /** True while a Room index is set. */
  roomIndexActive(): boolean;
  /** A downloaded index came into force: advance the data and logs-loop counters. */
  indexChanged(index: DataIndex): void;
  /** A downloaded index waits until the Room ends. */
  holdForNextSession(index: DataIndex): void;
}

export interface DataIndexRefreshOutcome {
  readonly status: DataIndexStatus | null;
  readonly error?: string;
  /** False when a newer run started meanwhile and this one changed nothing. */
  readonly committed: boolean;
}

class CheckError extends Error {}

const unreachableStorage: DataIndexStorage = {
  getItem: () => null,
  setItem: () => {
    throw new Error('web storage is not available');
  },
  removeItem: () => undefined,
};

/** Reads at most `limit` bytes of the body; more is an error, and the transfer is cancelled. */
async function readCapped(response: Response, limit: number, what: string): Promise<Uint8Array> {
  const tooLarge = () => new CheckError(`${what} is larger than ${limit} bytes`);
  const declared = Number(response.headers.get('content-length'));
  if (Number.isFinite(declared) && declared > limit) {
    void response.body?.cancel().catch(() => undefined);
    throw tooLarge();
  }
  if (response.body === null) {
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (bytes.byteLength > limit) throw tooLarge();
    return bytes;
  }
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.byteLength;
    if (total > limit) {
      void reader.cancel().catch(() => undefined);
      throw tooLarge();
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return bytes;
}

// Exact text of the bytes: a byte-order mark is kept and bad UTF-8 fails, so the
// digest is taken over what the host sent.
const exactUtf8 = (bytes: Uint8Array) => new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);

async function withTimeout<T>(ms: number, what: string, run: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new CheckError(`${what} timed out after ${ms} ms`)), ms);
  try {
    return await run(controller.signal);
  } catch (error) {
    if (controller.signal.aborted && controller.signal.reason instanceof CheckError) throw controller.signal.reason;
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

function parseRevision(value: unknown): { pair: DataRevisionPair; indexSha256: string } {
  if (typeof value !== 'object' || value === null || Array.isArray(value))
    throw new CheckError('invalid revision response');
  const doc = value as Record<string, unknown>;
  const { mapDataRevision, taskDataRevision, indexSha256 } = doc;
  if (typeof mapDataRevision !== 'string' || typeof taskDataRevision !== 'string')
    throw new CheckError('invalid revision response');
  if (typeof indexSha256 !== 'string' || !SHA256.test(indexSha256)) throw new CheckError('invalid revision response');
  return { pair: { mapDataRevision, taskDataRevision }, indexSha256 };
}

const messageOf = (error: unknown) => (error instanceof Error && error.message !== '' ? error.message : String(error));

/**
 * Makes the online check. Overlapping runs are allowed, but only the newest may
 * change the status or the index in force; each run keeps its own "reached" flag.
 */
export function createDataIndexRefresher(env: DataIndexRefreshEnvironment) {
  let latestRun = 0;

  return async function refreshDataIndex(target: DataIndexRefreshTarget): Promise<DataIndexRefreshOutcome> {
    if (!env.hasPageWindow) return { status: null, committed: false };
    const run = ++latestRun;
    const isLatest = () => run === latestRun;
    const settle = (status: DataIndexStatus, error?: string): DataIndexRefreshOutcome => {
      if (!isLatest()) return { status: null, error, committed: false };
      target.setStatus(status);
      return { status, error, committed: true };
    };
    const { revisionUrl, indexUrl } = env.endpoints;
    const inForce = currentDataIndex();
    if (revisionUrl === '' && indexUrl === '')
      return settle({ kind: inForce.status === 'available' ? 'local' : 'unavailable' });
    if (revisionUrl === '' || indexUrl === '') return settle({ kind: 'failed' });
    const storage = env.storage ?? unreachableStorage;
    target.setStatus({ kind: 'checking' });
    let reached = false;
    try {
      const revision = await withTimeout(
        env.revisionTimeoutMs ?? DEFAULT_REVISION_TIMEOUT_MS,
        'revision check',
        async (signal) => {
          const response = await env.fetch(revisionUrl, { cache: 'no-cache', redirect: 'follow', signal });
          if (!response.ok) throw new CheckError(`revision check failed (${response.status})`);
          reached = true;
          const bytes = await readCapped(response, MAX_REVISION_BYTES, 'revision response');
          let parsed: unknown;
          try {
            parsed = JSON.parse(exactUtf8(bytes));
          } catch {
            throw new CheckError('invalid revision response');
          }
          return parseRevision(parsed);
        },
      );
      const download = () =>
        withTimeout(env.indexTimeoutMs ?? DEFAULT_INDEX_TIMEOUT_MS, 'Data Index download', async (signal) => {
          reached = false;
          const response = await env.fetch(indexUrl, { cache: 'no-cache', redirect: 'follow', signal });
          if (!response.ok) throw new CheckError(`Data Index download failed (${response.status})`);
          reached = true;
          const bytes = await readCapped(response, MAX_INDEX_BYTES, 'Data Index response');
          return parseVerifiedDataIndex(exactUtf8(bytes), revision.indexSha256);
        });
      const result = await updateDataIndex(currentDataIndex(), revision.pair, download, storage, env.now);
      if (result.error !== undefined) throw new CheckError(result.error);
      if (!result.updated) return settle({ kind: 'current' });
      if (!isLatest()) return { status: null, committed: false };
      if (target.roomIndexActive()) {
        target.holdForNextSession(result.index);
        return settle({ kind: 'next-session' });
      }
      setCurrentDataIndex(result.index);
      target.indexChanged(result.index);
      return settle({ kind: 'updated' });
    } catch (error) {
      const offline = !reached && currentDataIndex().status === 'available';
      return settle({ kind: offline ? 'offline' : 'failed' }, messageOf(error));
    }
  };
}

/** The next-session index comes into force when the Room index is cleared. */
export function applyNextSessionIndex(index: DataIndex): DataIndexStatus {
  setCurrentDataIndex(index);
  return { kind: 'updated' };
}

/** The online check as the page runs it: page storage, the deployment's endpoints, the page's fetch. */
export function pageDataIndexRefresher() {
  const hasPageWindow = typeof window !== 'undefined';
  return createDataIndexRefresher({
    hasPageWindow,
    endpoints: dataIndexEndpoints(),
    fetch: (input, init) => window.fetch(input, init),
    storage: hasPageWindow ? pageStorage() : null,
  });
}
