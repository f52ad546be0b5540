/** The Chromium to start: a wrapper pinned to `cpus` (a taskset list), or Chromium itself for "all". */
export function pinnedChromium(cpus: string): string;
