// The small slice of web storage the data index uses, so tests and the start-up
// code can hand in a fake or a storage that refuses writes.
export interface DataIndexStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** The page's local storage, or null without a page window or when storage cannot be reached. */
export function pageStorage(): DataIndexStorage | null {
  if (typeof window === 'undefined') return null;
  try {
    return window.localStorage ?? null;
  } catch {
    return null;
  }
}
