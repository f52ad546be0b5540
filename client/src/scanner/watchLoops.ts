// The two folder watch loops. Each pass opens a folder wait before it scans, so a change that
// lands during the scan is reported by that wait and picked up by the next pass.
import type { FolderChangeResult } from './localCore';

export const SCREENSHOT_SETTLE_MS = 1100;
export const LOGS_BUSY_RETRY_MS = 100;

export type Sleep = (ms: number) => Promise<void>;

export const realSleep: Sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

interface LoopBase {
  /** Opens one folder wait; a rejected wait counts as no result. */
  readonly wait: () => Promise<FolderChangeResult>;
  readonly sleep: Sleep;
  readonly stopped: () => boolean;
  /** Called once when a wait fails; the loop then ends for good. */
  readonly onWaitFailed: () => void;
}

export interface ScreenshotLoopDeps extends LoopBase {
  /** One screenshot scan; reports its own failures and never rejects. */
  readonly scan: () => Promise<void>;
}

export interface LogsLoopDeps extends LoopBase {
  /** One log scan; false when it did not run because another one is running. */
  readonly runScan: (relativePaths: readonly string[]) => Promise<boolean>;
}

function settled(request: Promise<FolderChangeResult>): Promise<FolderChangeResult | null> {
  return request.then(
    (result) => (typeof result === 'object' && result !== null ? result : null),
    () => null,
  );
}

export async function runScreenshotLoop(deps: ScreenshotLoopDeps): Promise<void> {
  let previousChanged = false;
  while (!deps.stopped()) {
    const pending = settled(deps.wait());
    // Give the game time to finish writing the file it just created.
    if (previousChanged) await deps.sleep(SCREENSHOT_SETTLE_MS);
    if (deps.stopped()) return;
    await deps.scan();
    const result = await pending;
    if (result === null) {
      if (!deps.stopped()) deps.onWaitFailed();
      return;
    }
    previousChanged = result.changed === true;
  }
}

export async function runLogsLoop(deps: LogsLoopDeps): Promise<void> {
  let paths: readonly string[] = [];
  while (!deps.stopped()) {
    const pending = settled(deps.wait());
    while (!(await deps.runScan(paths)) && !deps.stopped()) await deps.sleep(LOGS_BUSY_RETRY_MS);
    if (deps.stopped()) return;
    const result = await pending;
    if (result === null) {
      if (!deps.stopped()) deps.onWaitFailed();
      return;
    }
    // A time-out or a lost event stream means the scanner cannot say what changed: scan all.
    paths =
      result.changed === true && result.rescanRequired !== true && Array.isArray(result.relativePaths)
        ? result.relativePaths
        : [];
  }
}
