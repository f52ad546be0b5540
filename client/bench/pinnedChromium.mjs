// Chromium for a benchmark, started under taskset on a CPU list, so its figures do not depend on what else the
// machine runs on its other cores.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/** The Chromium to start: a wrapper pinned to `cpus` (a taskset list), or Chromium itself for "all". */
export function pinnedChromium(cpus) {
  if (cpus === 'all') return '/usr/bin/chromium';
  try {
    execFileSync('taskset', ['-c', cpus, 'true']);
  } catch {
    throw new Error(`taskset cannot pin to CPUs ${cpus}`);
  }
  const wrapper = join(mkdtempSync(join(tmpdir(), 'halvane-chromium-')), 'chromium');
  writeFileSync(wrapper, `#!/bin/sh\nexec taskset -c ${cpus} /usr/bin/chromium "$@"\n`, { mode: 0o755 });
  return wrapper;
}
