import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

// Files run side by side, each with its own browser and servers on free loopback ports; one worker per two cores
// (at least two: a browser test mostly waits on the page).
const workers = Math.max(2, Math.min(6, Math.floor(availableParallelism() / 2)));

// Browser tests: Debian's chromium driven by playwright-core against the built app on loopback.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.test.ts'],
    fileParallelism: true,
    maxWorkers: workers,
    testTimeout: 60_000,
    hookTimeout: 120_000,
    // A poll waits on something another page or a server does; on a loaded two-core machine that can take
    // longer than the one-second default.
    expect: { poll: { timeout: 10_000 } },
  },
});
