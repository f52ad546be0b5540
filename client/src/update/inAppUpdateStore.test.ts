import { afterEach, describe, expect, it, vi } from 'vitest';
import { desktopBridgeGlobal } from '../platform/desktopBridge';
import {
  createUpdateStore,
  lastUpdateAttempt,
  shellUpdatePort,
  type PreparedUpdate,
  type UpdatePort,
} from './inAppUpdateStore';

const manifest = { version: '0.2.0', protocolMajor: 3 };
const descriptor: PreparedUpdate = {
  version: '0.2.0',
  protocolMajor: 3,
  url: 'https://d/x.exe',
  bytes: 10,
  sha256: 'ab',
};

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

/** A port whose prepare answers only when the test says so. */
function fakePort() {
  const calls = {
    prepare: [] as {
      version: string;
      protocolMajor: number;
      progress: (v: unknown) => void;
      answer: ReturnType<typeof deferred<PreparedUpdate>>;
    }[],
  };
  const port = {
    prepare: vi.fn((version: string, protocolMajor: number, progress: (v: unknown) => void) => {
      const answer = deferred<PreparedUpdate>();
      calls.prepare.push({ version, protocolMajor, progress, answer });
      return answer.promise;
    }),
    cancel: vi.fn(() => Promise.resolve()),
    install: vi.fn((_version: string) => Promise.resolve()),
  } satisfies UpdatePort;
  return { port, calls };
}

async function readyStore() {
  const { port, calls } = fakePort();
  const store = createUpdateStore(port);
  const done = store.prepare(manifest);
  calls.prepare[0].answer.resolve(descriptor);
  await done;
  return { store, port, calls };
}

describe('in-app update store', () => {
  it('shares one prepare and reports progress floored, clamped and only on change', async () => {
    const { port, calls } = fakePort();
    const store = createUpdateStore(port);
    const listener = vi.fn();
    store.subscribe(listener);
    const first = store.prepare(manifest);
    expect(store.prepare({ version: '9.0.0', protocolMajor: 3 })).toBe(first);
    expect(port.prepare).toHaveBeenCalledTimes(1);
    expect(store.getSnapshot()).toEqual({ kind: 'downloading', version: '0.2.0', percent: 0 });
    const progress = calls.prepare[0].progress;
    const seen: number[] = [];
    store.subscribe(() => {
      const s = store.getSnapshot();
      if (s.kind === 'downloading') seen.push(s.percent);
    });
    listener.mockClear();
    for (const value of [42.7, 100, -5, undefined, 0, 42, 42]) progress(value);
    expect(seen).toEqual([42, 99, 0, 42]);
    expect(listener).toHaveBeenCalledTimes(4);
    calls.prepare[0].answer.resolve(descriptor);
    await first;
    expect(store.getSnapshot()).toEqual({ kind: 'ready', prepared: descriptor });
    progress(50);
    expect(store.getSnapshot().kind).toBe('ready');
  });

  it('skips the shell for the version already ready and downloads a newer one', async () => {
    const { store, port } = await readyStore();
    await store.prepare(manifest);
    expect(port.prepare).toHaveBeenCalledTimes(1);
    void store.prepare({ version: '0.3.0', protocolMajor: 3 });
    expect(port.prepare).toHaveBeenCalledTimes(2);
    expect(store.getSnapshot()).toEqual({ kind: 'downloading', version: '0.3.0', percent: 0 });
  });

  it.each<[string, unknown, object]>([
    ['cancelled', 'cancelled', { kind: 'idle' }],
    ['another update', 'other-update', { kind: 'failed', error: 'other-update' }],
    ['any other error', 'download-failed', { kind: 'failed' }],
    ['a mismatched descriptor', { ...descriptor, protocolMajor: 4 }, { kind: 'failed' }],
  ])('ends a prepare on %s', async (_name, answer, expected) => {
    const { port, calls } = fakePort();
    const store = createUpdateStore(port);
    const done = store.prepare(manifest);
    if (typeof answer === 'string') calls.prepare[0].answer.reject(answer);
    else calls.prepare[0].answer.resolve(answer as PreparedUpdate);
    await expect(done).resolves.toBeUndefined();
    expect(store.getSnapshot()).toEqual(expected);
  });

  it('cancels only while downloading and ends idle even if the shell finished first', async () => {
    const { port, calls } = fakePort();
    const store = createUpdateStore(port);
    await store.cancel();
    expect(port.cancel).not.toHaveBeenCalled();
    const done = store.prepare(manifest);
    await store.cancel();
    expect(port.cancel).toHaveBeenCalledTimes(1);
    expect(store.getSnapshot().kind).toBe('downloading');
    calls.prepare[0].answer.resolve(descriptor);
    await done;
    expect(store.getSnapshot()).toEqual({ kind: 'idle' });
  });

  it('passes a failed cancel on and still ends idle', async () => {
    const { port, calls } = fakePort();
    port.cancel.mockRejectedValueOnce(new Error('no-update'));
    const store = createUpdateStore(port);
    const done = store.prepare(manifest);
    await expect(store.cancel()).rejects.toThrow('no-update');
    calls.prepare[0].answer.resolve(descriptor);
    await done;
    expect(store.getSnapshot()).toEqual({ kind: 'idle' });
  });

  it('installs once, never inside a Room, and reports another instance', async () => {
    const { store, port } = await readyStore();
    await store.install(true);
    expect(port.install).not.toHaveBeenCalled();
    port.install.mockRejectedValueOnce('other-instance').mockReturnValueOnce(new Promise(() => undefined));
    await store.install(false);
    expect(store.getSnapshot()).toEqual({ kind: 'ready', prepared: descriptor, error: 'other-instance' });
    void store.install(false);
    expect(store.getSnapshot()).toEqual({ kind: 'installing', prepared: descriptor });
    await store.install(false);
    await store.prepare(manifest);
    expect(port.install).toHaveBeenCalledTimes(2);
    expect(port.install).toHaveBeenCalledWith('0.2.0');
    expect(port.prepare).toHaveBeenCalledTimes(1);
  });

  it('maps any other install error to the general failure', async () => {
    const { store, port } = await readyStore();
    port.install.mockRejectedValueOnce(new Error('spawn failed'));
    await store.install(false);
    expect(store.getSnapshot()).toEqual({ kind: 'ready', prepared: descriptor, error: 'failed' });
  });
});

describe('shell update port', () => {
  afterEach(() => {
    delete (window as unknown as Record<string, unknown>)[desktopBridgeGlobal];
  });

  it('sends a fresh attempt per prepare, its progress channel, and cancels the latest attempt', async () => {
    const invoke = vi.fn().mockResolvedValue(descriptor);
    const handlers: ((message: unknown) => void)[] = [];
    const channel = vi.fn((onmessage: (message: unknown) => void) => {
      handlers.push(onmessage);
      return { id: handlers.length };
    });
    (window as unknown as Record<string, unknown>)[desktopBridgeGlobal] = { invoke, channel };
    const progress = vi.fn();
    await shellUpdatePort.prepare('0.2.0', 3, progress);
    const firstAttempt = lastUpdateAttempt;
    expect(firstAttempt).toHaveLength(36);
    expect(invoke).toHaveBeenLastCalledWith('prepare_standard_update', {
      version: '0.2.0',
      protocolMajor: 3,
      attempt: firstAttempt,
      progress: { id: 1 },
    });
    handlers[0]({ percent: 42 });
    handlers[0]({});
    expect(progress.mock.calls).toEqual([[42], [undefined]]);
    await shellUpdatePort.prepare('0.2.0', 3, progress);
    expect(lastUpdateAttempt).not.toBe(firstAttempt);
    await shellUpdatePort.cancel();
    expect(invoke).toHaveBeenLastCalledWith('cancel_standard_update', { attempt: lastUpdateAttempt });
    await shellUpdatePort.install('0.2.0');
    expect(invoke).toHaveBeenLastCalledWith('install_standard_update', { version: '0.2.0' });
  });
});
