// Test helpers for the data-index life cycle: a recording storage and a fake download host.
import { createHash } from 'node:crypto';
import { packagedIndex } from './packagedIndex';
import type { DataIndex } from '../data/types';
import type { DataIndexStorage } from '../data/dataIndexStorage';

export class MemoryStorage implements DataIndexStorage {
  readonly items = new Map<string, string>();
  readonly log: string[] = [];
  failSetItem: ((key: string) => boolean) | null = null;
  failGetItem = false;

  getItem(key: string): string | null {
    if (this.failGetItem) throw new Error('SecurityError: storage is blocked');
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.log.push(`set ${key}`);
    if (this.failSetItem?.(key)) throw new Error('QuotaExceededError: storage is full');
    this.items.set(key, value);
  }
  removeItem(key: string): void {
    this.log.push(`remove ${key}`);
    this.items.delete(key);
  }
}

export const sha256 = (text: string) => createHash('sha256').update(text, 'utf8').digest('hex');

/** A valid index announcing other revisions than the packaged one. */
export function newerIndex(change: (index: Record<string, unknown>) => void = () => undefined): DataIndex {
  const index = structuredClone(packagedIndex) as unknown as Record<string, unknown>;
  const mapDataRevision = `${packagedIndex.mapDataRevision}-next`;
  const taskDataRevision = `${packagedIndex.taskDataRevision}-next`;
  index.mapDataRevision = mapDataRevision;
  index.taskDataRevision = taskDataRevision;
  index.revision = `${mapDataRevision}/${taskDataRevision}`;
  change(index);
  return index as unknown as DataIndex;
}

export type Route = (signal: AbortSignal | null) => Response | Promise<Response>;

export interface FakeHost {
  fetch: typeof fetch;
  calls: string[];
}

export function fakeHost(routes: Record<string, Route>): FakeHost {
  const calls: string[] = [];
  const fetchFn = (async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    calls.push(`${init?.cache ?? 'default'} ${url}`);
    const route = routes[url];
    if (route === undefined) throw new TypeError('fetch failed');
    const signal = init?.signal ?? null;
    const response = route(signal);
    if (signal === undefined || signal === null) return response;
    return new Promise<Response>((resolve, reject) => {
      // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the fake rejects with the signal's own reason, as fetch does
      signal.addEventListener('abort', () => reject(signal.reason), { once: true });
      Promise.resolve(response).then(resolve, reject);
    });
  }) as typeof fetch;
  return { fetch: fetchFn, calls };
}

export const json =
  (value: unknown, status = 200) =>
  () =>
    new Response(JSON.stringify(value), { status });
export const text =
  (body: string, status = 200) =>
  () =>
    new Response(body, { status });
export const never: Route = () => new Promise<Response>(() => undefined);

/** Headers and a first chunk, then a body that never ends (until the request is aborted). */
export const endlessBody: Route = (signal) =>
  new Response(
    new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(new TextEncoder().encode('{'));
        signal?.addEventListener('abort', () => controller.error(signal.reason), { once: true });
      },
    }),
    { status: 200 },
  );

export function revisionFor(index: DataIndex, body: string, override: Record<string, unknown> = {}) {
  return {
    mapDataRevision: index.mapDataRevision,
    taskDataRevision: index.taskDataRevision,
    indexSha256: sha256(body),
    ...override,
  };
}
