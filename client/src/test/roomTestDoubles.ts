// A hand-driven clock and WebSocket for RoomClient tests.
import type { RoomClock, RoomSocket } from '../room/roomClient';

interface Timer {
  id: number;
  at: number;
  every: number | null;
  callback: () => void;
}

export class FakeClock implements RoomClock {
  time = 0;
  private timers: Timer[] = [];
  private nextId = 1;

  now(): number {
    return this.time;
  }
  setTimeout(callback: () => void, ms: number): unknown {
    const timer = { id: this.nextId++, at: this.time + ms, every: null, callback };
    this.timers.push(timer);
    return timer.id;
  }
  setInterval(callback: () => void, ms: number): unknown {
    const timer = { id: this.nextId++, at: this.time + ms, every: ms, callback };
    this.timers.push(timer);
    return timer.id;
  }
  clearTimeout(handle: unknown): void {
    this.timers = this.timers.filter((timer) => timer.id !== handle);
  }
  clearInterval(handle: unknown): void {
    this.clearTimeout(handle);
  }
  pending(): number {
    return this.timers.length;
  }
  /** Moves time forward, firing every due timer in time order. */
  advance(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      const due = this.timers.filter((timer) => timer.at <= end).sort((a, b) => a.at - b.at || a.id - b.id)[0];
      if (due === undefined) break;
      this.time = due.at;
      if (due.every === null) this.timers = this.timers.filter((timer) => timer !== due);
      else due.at += due.every;
      due.callback();
    }
    this.time = end;
  }
}

export class FakeSocket implements RoomSocket {
  static instances: FakeSocket[] = [];
  static reset(): void {
    FakeSocket.instances = [];
  }
  static latest(): FakeSocket {
    const socket = FakeSocket.instances.at(-1);
    if (socket === undefined) throw new Error('no socket was created');
    return socket;
  }

  readyState = 0;
  binaryType = 'blob';
  sent: string[] = [];
  closedWith: { code?: number; reason?: string } | null = null;
  onopen: ((event: unknown) => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  onclose: ((event: { code: number; reason?: string }) => void) | null = null;

  constructor(readonly url: string) {
    FakeSocket.instances.push(this);
  }

  send(data: string): void {
    if (this.readyState !== 1) throw new Error('send on a socket that is not open');
    this.sent.push(data);
  }
  close(code?: number, reason?: string): void {
    if (this.readyState === 3) return;
    this.closedWith = { code, reason };
    this.readyState = 3;
    this.onclose?.({ code: code ?? 1005, reason });
  }

  // Server side
  accept(): void {
    this.readyState = 1;
    this.onopen?.({});
  }
  deliver(data: unknown): void {
    this.onmessage?.({
      data:
        typeof data === 'string' || Object.prototype.toString.call(data) === '[object ArrayBuffer]'
          ? data
          : JSON.stringify(data),
    });
  }
  drop(code = 1006): void {
    this.readyState = 3;
    this.onclose?.({ code });
  }
  sentMessages(): { type: string; payload: unknown; clientOpId?: string }[] {
    return this.sent.map(
      (text) => (JSON.parse(text) as { message: { type: string; payload: unknown; clientOpId?: string } }).message,
    );
  }
  sentTypes(): string[] {
    return this.sentMessages().map((message) => message.type);
  }
}

export function envelope(type: string, payload: unknown = {}): unknown {
  return { protocolMajor: 3, protocolMinor: 2, message: { type, payload } };
}
