// Shared test set-up: every test starts with empty storage and an unmounted screen.
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

afterEach(() => {
  cleanup();
  try {
    window.localStorage.clear();
  } catch {
    // some tests replace storage with a throwing stand-in
  }
});
