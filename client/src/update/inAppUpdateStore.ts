// The program-wide in-app update: prepare, progress, cancel and install over the shell's
// update commands. Lives outside the component tree so progress survives closed panels.
import { desktopChannel, invoke, shellErrorText } from '../platform/desktopBridge';
import type { UpdateManifest } from './appUpdateCheck';

/** The shell's prepared update; only version and protocolMajor are read here. */
export interface PreparedUpdate {
  readonly version: string;
  readonly protocolMajor: number;
  readonly url?: string;
  readonly bytes?: number;
  readonly sha256?: string;
}

export type InAppUpdateState =
  | { readonly kind: 'idle' }
  | { readonly kind: 'downloading'; readonly version: string; readonly percent: number }
  | { readonly kind: 'ready'; readonly prepared: PreparedUpdate; readonly error?: 'other-instance' | 'failed' }
  | { readonly kind: 'installing'; readonly prepared: PreparedUpdate }
  | { readonly kind: 'failed'; readonly error?: 'other-update' };

export interface UpdatePort {
  prepare(version: string, protocolMajor: number, onProgress: (percent: unknown) => void): Promise<PreparedUpdate>;
  cancel(): Promise<void>;
  install(version: string): Promise<void>;
}

export interface UpdateStore {
  getSnapshot: () => InAppUpdateState;
  subscribe: (listener: () => void) => () => void;
  prepare(manifest: Pick<UpdateManifest, 'version' | 'protocolMajor'>): Promise<void>;
  cancel(): Promise<void>;
  install(roomConnected: boolean): Promise<void>;
}

const idle: InAppUpdateState = Object.freeze({ kind: 'idle' });

export function createUpdateStore(port: UpdatePort): UpdateStore {
  let state: InAppUpdateState = idle;
  let inFlight: Promise<void> | null = null;
  let cancelRequested = false;
  const listeners = new Set<() => void>();

  const set = (next: InAppUpdateState) => {
    state = next;
    for (const listener of [...listeners]) listener();
  };

  const prepare = (manifest: Pick<UpdateManifest, 'version' | 'protocolMajor'>): Promise<void> => {
    if (inFlight !== null) return inFlight;
    if (
      state.kind === 'installing' ||
      (state.kind === 'ready' &&
        state.prepared.version === manifest.version &&
        state.prepared.protocolMajor === manifest.protocolMajor)
    ) {
      return Promise.resolve();
    }
    const { version, protocolMajor } = manifest;
    set({ kind: 'downloading', version, percent: 0 });
    cancelRequested = false;
    const onProgress = (value: unknown) => {
      const percent = Math.min(99, Math.max(0, Math.floor(typeof value === 'number' ? value : Number.NaN)));
      if (!Number.isFinite(percent) || state.kind !== 'downloading' || state.percent === percent) return;
      set({ kind: 'downloading', version: state.version, percent });
    };
    const fail = (reason: unknown) => {
      const text = shellErrorText(reason);
      if (text.includes('cancelled')) set(idle);
      else set(text.includes('other-update') ? { kind: 'failed', error: 'other-update' } : { kind: 'failed' });
    };
    const running = (async () => {
      try {
        const prepared = await port.prepare(version, protocolMajor, onProgress);
        if (cancelRequested) set(idle);
        else if (prepared?.version !== version || prepared.protocolMajor !== protocolMajor) fail('Mismatched update');
        else set({ kind: 'ready', prepared });
      } catch (reason) {
        fail(reason);
      } finally {
        inFlight = null;
      }
    })();
    inFlight = running;
    return running;
  };

  return {
    getSnapshot: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    prepare,
    async cancel() {
      if (state.kind !== 'downloading') return;
      cancelRequested = true;
      await port.cancel();
    },
    async install(roomConnected) {
      if (roomConnected || state.kind !== 'ready') return;
      const { prepared } = state;
      set({ kind: 'installing', prepared });
      try {
        await port.install(prepared.version);
      } catch (reason) {
        set({
          kind: 'ready',
          prepared,
          error: shellErrorText(reason).includes('other-instance') ? 'other-instance' : 'failed',
        });
      }
    },
  };
}

/** Attempt identifier of the latest prepare; cancel always names it. */
export let lastUpdateAttempt = '';

export const shellUpdatePort: UpdatePort = {
  async prepare(version, protocolMajor, onProgress) {
    lastUpdateAttempt = crypto.randomUUID();
    const progress = desktopChannel((message) => {
      onProgress(
        message !== null && typeof message === 'object' ? (message as { percent?: unknown }).percent : undefined,
      );
    });
    return (await invoke('prepare_standard_update', {
      version,
      protocolMajor,
      attempt: lastUpdateAttempt,
      progress,
    })) as PreparedUpdate;
  },
  async cancel() {
    await invoke('cancel_standard_update', { attempt: lastUpdateAttempt });
  },
  async install(version) {
    await invoke('install_standard_update', { version });
  },
};

export const nativeUpdateStore: UpdateStore = createUpdateStore(shellUpdatePort);
