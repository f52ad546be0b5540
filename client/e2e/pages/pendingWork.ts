// Counts timers, intervals, animation frames and window/document listeners that
// are still pending, so a browser test can prove the map view leaves none behind.
// Imported first by the test page, before React or Leaflet load.
const pendingTimers = new Set<number>();
const pendingFrames = new Set<number>();
const listeners = new Map<string, number>();

const realSetTimeout = window.setTimeout.bind(window);
const realClearTimeout = window.clearTimeout.bind(window);
const realSetInterval = window.setInterval.bind(window);
const realClearInterval = window.clearInterval.bind(window);
const realRaf = window.requestAnimationFrame.bind(window);
const realCaf = window.cancelAnimationFrame.bind(window);

window.setTimeout = ((handler: TimerHandler, timeout?: number, ...args: unknown[]) => {
  const id: number = realSetTimeout(
    (...inner: unknown[]) => {
      pendingTimers.delete(id);
      if (typeof handler === 'function') (handler as (...a: unknown[]) => void)(...inner);
    },
    timeout,
    ...args,
  );
  pendingTimers.add(id);
  return id;
}) as typeof window.setTimeout;
window.clearTimeout = ((id?: number) => {
  if (id !== undefined) pendingTimers.delete(id);
  realClearTimeout(id);
}) as typeof window.clearTimeout;
window.setInterval = ((handler: TimerHandler, timeout?: number, ...args: unknown[]) => {
  const id: number = realSetInterval(handler, timeout, ...args);
  pendingTimers.add(id);
  return id;
}) as typeof window.setInterval;
window.clearInterval = ((id?: number) => {
  if (id !== undefined) pendingTimers.delete(id);
  realClearInterval(id);
}) as typeof window.clearInterval;
window.requestAnimationFrame = (callback: FrameRequestCallback) => {
  const id = realRaf((time) => {
    pendingFrames.delete(id);
    callback(time);
  });
  pendingFrames.add(id);
  return id;
};
window.cancelAnimationFrame = (id: number) => {
  pendingFrames.delete(id);
  realCaf(id);
};

for (const target of [window, document] as EventTarget[]) {
  const name = target === window ? 'window' : 'document';
  const add = target.addEventListener.bind(target);
  const remove = target.removeEventListener.bind(target);
  const seen = new WeakMap<object, Set<string>>();
  target.addEventListener = (
    type: string,
    listener: EventListenerOrEventListenerObject | null,
    options?: boolean | AddEventListenerOptions,
  ) => {
    if (listener) {
      const key = `${name}:${type}:${typeof options === 'object' ? !!options.capture : !!options}`;
      const set = seen.get(listener) ?? new Set<string>();
      if (!set.has(key)) {
        set.add(key);
        seen.set(listener, set);
        listeners.set(key, (listeners.get(key) ?? 0) + 1);
      }
    }
    add(type, listener, options);
  };
  target.removeEventListener = (
    type: string,
    listener: EventListenerOrEventListenerObject | null,
    options?: boolean | EventListenerOptions,
  ) => {
    if (listener) {
      const key = `${name}:${type}:${typeof options === 'object' ? !!options.capture : !!options}`;
      const set = seen.get(listener);
      if (set?.delete(key)) listeners.set(key, (listeners.get(key) ?? 1) - 1);
    }
    remove(type, listener, options);
  };
}

export interface PendingWork {
  readonly timers: number;
  readonly frames: number;
  readonly listeners: Record<string, number>;
}

export function pendingWork(): PendingWork {
  return {
    timers: pendingTimers.size,
    frames: pendingFrames.size,
    listeners: Object.fromEntries([...listeners].filter(([, n]) => n !== 0)),
  };
}
