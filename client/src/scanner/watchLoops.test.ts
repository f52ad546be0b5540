import { describe, expect, it } from 'vitest';
import type { FolderChangeResult } from './localCore';
import { runLogsLoop, runScreenshotLoop } from './watchLoops';

const timeout: FolderChangeResult = { changed: false, relativePaths: [], rescanRequired: false };
const change = (...paths: string[]): FolderChangeResult => ({
  changed: true,
  relativePaths: paths,
  rescanRequired: false,
});
const rescan: FolderChangeResult = { changed: true, relativePaths: ['a.log'], rescanRequired: true };

/** Waits answer from the script in order; the entry 'fail' rejects; past the end the wait fails. */
function harness(script: (FolderChangeResult | 'fail')[], stopAfterScans = Infinity) {
  const log: string[] = [];
  let scans = 0;
  let waits = 0;
  let stopped = false;
  let failures = 0;
  const base = {
    wait: () => {
      const entry = script[waits++] ?? 'fail';
      log.push('wait');
      return entry === 'fail' ? Promise.reject(new Error('gone')) : Promise.resolve(entry);
    },
    sleep: async (ms: number) => {
      log.push(`sleep ${ms}`);
    },
    stopped: () => stopped,
    onWaitFailed: () => {
      failures += 1;
      log.push('failed');
    },
    noteScan: (entry: string) => {
      log.push(entry);
      scans += 1;
      if (scans >= stopAfterScans) stopped = true;
    },
  };
  return { log, base, failures: () => failures };
}

describe('screenshot loop', () => {
  it('scans at once, 1.1 s after a reported change, and at once after a time-out', async () => {
    const h = harness([change('a.png'), timeout, change('b.png'), 'fail']);
    await runScreenshotLoop({ ...h.base, scan: async () => h.base.noteScan('scan') });
    expect(h.log).toEqual([
      'wait',
      'scan',
      'wait',
      'sleep 1100',
      'scan',
      'wait',
      'scan',
      'wait',
      'sleep 1100',
      'scan',
      'failed',
    ]);
    expect(h.failures()).toBe(1);
  });

  it('ends without reporting when stopped; no scan follows the stop', async () => {
    const h = harness([change(), change(), change()], 2);
    await runScreenshotLoop({ ...h.base, scan: async () => h.base.noteScan('scan') });
    expect(h.log.filter((entry) => entry === 'scan')).toHaveLength(2);
    expect(h.log).not.toContain('failed');
    expect(h.log.at(-1)).toBe('scan');
  });

  it('keeps going after a scan that fails on its own', async () => {
    const h = harness([timeout, timeout, 'fail']);
    let calls = 0;
    await runScreenshotLoop({ ...h.base, scan: async () => void (calls += 1) });
    expect(calls).toBe(3);
    expect(h.failures()).toBe(1);
  });
});

describe('logs loop', () => {
  it('scans the reported files after a change and everything after a time-out or a rescan', async () => {
    const h = harness([change('a.log', 'b.log'), timeout, rescan, 'fail']);
    const seen: (readonly string[])[] = [];
    await runLogsLoop({
      ...h.base,
      runScan: async (paths) => {
        seen.push(paths);
        return true;
      },
    });
    expect(seen).toEqual([[], ['a.log', 'b.log'], [], []]);
    expect(h.failures()).toBe(1);
  });

  it('opens the wait before the scan and retries every 100 ms while another scan runs', async () => {
    const h = harness([timeout, 'fail']);
    let busy = 2;
    await runLogsLoop({
      ...h.base,
      runScan: async () => {
        h.log.push(busy > 0 ? 'busy' : 'scan');
        return busy-- <= 0;
      },
    });
    expect(h.log.slice(0, 6)).toEqual(['wait', 'busy', 'sleep 100', 'busy', 'sleep 100', 'scan']);
  });

  it('stops retrying and reports nothing once stopped', async () => {
    const h = harness([timeout]);
    let attempts = 0;
    let stopped = false;
    await runLogsLoop({
      ...h.base,
      stopped: () => stopped,
      runScan: async () => {
        attempts += 1;
        if (attempts === 3) stopped = true;
        return false;
      },
    });
    expect(attempts).toBe(3);
    expect(h.failures()).toBe(0);
  });
});
