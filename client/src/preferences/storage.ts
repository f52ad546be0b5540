// Access to the page's local storage; every store falls back to memory when it is missing.

/** The subset of Web Storage the stores use, so tests can pass throwing or recording fakes. */
export interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** The page's local storage, or null without a window or when storage is disabled. */
export function localStorageOrNull(): StorageLike | null {
  try {
    if (typeof window === 'undefined') return null;
    return window.localStorage ?? null;
  } catch {
    return null;
  }
}
