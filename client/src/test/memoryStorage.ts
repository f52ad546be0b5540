// Storage stand-ins for store tests: a recording map and one that refuses every call.
import type { StorageLike } from '../preferences/storage';

export class MemoryStorage implements StorageLike {
  readonly items = new Map<string, string>();
  writes = 0;
  constructor(initial: Record<string, string> = {}) {
    for (const [key, value] of Object.entries(initial)) this.items.set(key, value);
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.writes += 1;
    this.items.set(key, value);
  }
}

export class ThrowingStorage implements StorageLike {
  constructor(private readonly failReads = true) {}
  readonly items = new Map<string, string>();
  getItem(key: string): string | null {
    if (this.failReads) throw new Error('storage disabled');
    return this.items.get(key) ?? null;
  }
  setItem(): void {
    throw new Error('quota exceeded');
  }
}
