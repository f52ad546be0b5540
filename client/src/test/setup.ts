// Shared test set-up: every test starts with empty storage.
import { afterEach } from 'vitest';

afterEach(() => {
  try {
    window.localStorage.clear();
  } catch {
    // some tests replace storage with a throwing stand-in
  }
});
