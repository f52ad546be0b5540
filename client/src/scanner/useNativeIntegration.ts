// The root's desktop integration: folder discovery at start, the screenshot and logs watch
// loops, the single log scan and the one feedback line. Nothing here runs in a browser.
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from 'react';
import type { DataIndex, GameMode } from '../data/types';
import type { LocalPreferences } from '../preferences/preferences';
import type { Platform } from '../platform/platform';
import {
  configuredFolder,
  folderSelectionPatch,
  isAbortError,
  requestFolderChangeWait,
  requestFolderDiscovery,
  requestFolderPick,
  requestCleanupPreview,
  requestLogsScan,
  requestScreenshotDeletion,
  requestScreenshotScan,
  type NativeFolderCandidate,
  type NativeFolderKind,
} from './localCore';
import { emptyLogsState, type NativeLocalState } from './nativeLocalState';
import { cleanupQuestion, deletionOutcome, normalizedPreview, type NativeFeedback } from './screenshotCleanup';
import { realSleep, runLogsLoop, runScreenshotLoop, type Sleep } from './watchLoops';
import { logsScanOutcome, screenshotScanPatch } from './watchScans';

export interface DiscoveredFolders {
  readonly screenshots: readonly NativeFolderCandidate[];
  readonly logs: readonly NativeFolderCandidate[];
}

export type NativeFeedbackKey =
  'nativeFolderFailed' | 'screenshotWatcherFailed' | 'logsScanFailed' | 'screenshotCleanupFailed';

export interface NativeIntegrationInputs {
  readonly platform: Platform;
  readonly screenshotFolder: string;
  readonly logsFolder: string;
  readonly logsLoopVersion: number;
  readonly latestPreferences: MutableRefObject<LocalPreferences>;
  readonly updatePreferences: (patch: Partial<LocalPreferences>) => void;
  readonly latestNativeState: MutableRefObject<NativeLocalState>;
  readonly patchNativeState: (patch: Partial<NativeLocalState>) => void;
  readonly flashTaskAttention: (taskId: string) => void;
  /** The map on screen and the data and mode the log scan reads, read when each scan starts. */
  readonly currentMapId: () => string;
  readonly currentIndex: () => DataIndex;
  readonly currentMode: () => GameMode;
  /** The own member id inside a Room, else "local". */
  readonly ownMemberId: () => string;
  readonly onPosition?: () => void;
  /** Asks the clean-up question; the system confirmation dialog unless a test hands in its own. */
  readonly confirm?: (question: string) => boolean;
  readonly sleep?: Sleep;
  readonly now?: () => number;
}

export const NO_FOLDERS: DiscoveredFolders = Object.freeze({ screenshots: Object.freeze([]), logs: Object.freeze([]) });

export function useNativeIntegration(inputs: NativeIntegrationInputs) {
  const [discoveredFolders, setDiscoveredFolders] = useState<DiscoveredFolders>(NO_FOLDERS);
  const [nativeFeedback, setNativeFeedback] = useState<NativeFeedback>('');
  const [logsScanning, setLogsScanning] = useState(false);
  const [cleanupRunning, setCleanupRunning] = useState(false);
  const cleanupBusy = useRef(false);
  const [arrivalTimes, setArrivalTimes] = useState<Readonly<Record<string, number>>>({});
  const latest = useRef(inputs);
  latest.current = inputs;
  const scanRunning = useRef(false);
  const logsGeneration = useRef(0);
  const desktop = inputs.platform === 'desktop';

  const feedbackText = useCallback((key: NativeFeedbackKey) => setNativeFeedback(key), []);

  const runLogsScan = useCallback(
    async (relativePaths: readonly string[] = [], folderArg?: string): Promise<boolean> => {
      const current = latest.current;
      const folder = configuredFolder(folderArg ?? current.latestPreferences.current.logsFolder);
      if (folder === undefined || current.platform !== 'desktop' || scanRunning.current) return false;
      scanRunning.current = true;
      setLogsScanning(true);
      const generation = logsGeneration.current;
      const unchanged = () =>
        logsGeneration.current === generation &&
        configuredFolder(latest.current.latestPreferences.current.logsFolder) === folder;
      try {
        const index = current.currentIndex();
        const knownTaskIds = new Set(index.tasks.map((task) => task.taskId));
        const result = await requestLogsScan(
          folder,
          current.latestNativeState.current,
          relativePaths,
          knownTaskIds.size === 0,
        );
        if (!unchanged()) return false;
        const state = latest.current.latestNativeState.current;
        const outcome = logsScanOutcome(
          state,
          result,
          latest.current.currentMode(),
          knownTaskIds,
          new Date(latest.current.now?.() ?? Date.now()).toISOString(),
        );
        latest.current.patchNativeState(outcome.patch);
        for (const taskId of outcome.attention) latest.current.flashTaskAttention(taskId);
        setNativeFeedback('');
        return true;
      } catch {
        if (unchanged()) feedbackText('logsScanFailed');
        return true;
      } finally {
        scanRunning.current = false;
        setLogsScanning(false);
      }
    },
    [feedbackText],
  );

  const applyFolderSelection = useCallback((kind: NativeFolderKind, folder: string) => {
    const patch = folderSelectionPatch(kind, folder);
    const current = latest.current;
    if (kind === 'screenshots') {
      current.updatePreferences(patch);
      current.patchNativeState({ screenshotBaselineKey: '' });
      return;
    }
    logsGeneration.current += 1;
    current.updatePreferences(patch);
    current.patchNativeState(emptyLogsState());
  }, []);

  const chooseFolder = useCallback(
    async (kind: NativeFolderKind, initialFolder: string): Promise<string | undefined> => {
      try {
        const folder = await requestFolderPick(kind, initialFolder);
        setNativeFeedback('');
        applyFolderSelection(kind, folder);
        return folder.trim();
      } catch (error) {
        if (!isAbortError(error)) feedbackText('nativeFolderFailed');
        return undefined;
      }
    },
    [applyFolderSelection, feedbackText],
  );

  // The clean-up: a preview, the system's question naming count and size, then a deletion of
  // exactly the previewed names.
  const cleanupScreenshots = useCallback(async () => {
    const current = latest.current;
    const folder = configuredFolder(current.latestPreferences.current.screenshotFolder);
    if (current.platform !== 'desktop' || folder === undefined || cleanupBusy.current) return;
    cleanupBusy.current = true;
    setCleanupRunning(true);
    try {
      const preview = normalizedPreview(await requestCleanupPreview(folder));
      if (preview.count === 0 || preview.names.length === 0) {
        setNativeFeedback('noScreenshotsToDelete');
        return;
      }
      const ask = latest.current.confirm ?? ((question: string) => window.confirm(question));
      if (!ask(cleanupQuestion(preview, latest.current.latestPreferences.current.language))) return;
      const outcome = deletionOutcome(preview.names, await requestScreenshotDeletion(folder, preview.names));
      if (!outcome.ok) throw new Error('unexpected deletion reply');
      // The stored baseline may name a deleted file, and an older survivor would then look
      // new; an empty baseline makes the next scan adopt the folder as it is.
      if (outcome.deleted > 0) latest.current.patchNativeState({ screenshotBaselineKey: '' });
      setNativeFeedback(outcome.feedback);
    } catch {
      feedbackText('screenshotCleanupFailed');
    } finally {
      cleanupBusy.current = false;
      setCleanupRunning(false);
    }
  }, [feedbackText]);

  // Folder discovery, once at start.
  useEffect(() => {
    if (!desktop) return undefined;
    let mounted = true;
    Promise.all([requestFolderDiscovery('screenshots'), requestFolderDiscovery('logs')]).then(
      ([screenshots, logs]) => {
        if (mounted) setDiscoveredFolders({ screenshots, logs });
      },
      () => {
        if (mounted) feedbackText('nativeFolderFailed');
      },
    );
    return () => {
      mounted = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the native state is read once, on mount
  }, []);

  // The screenshot loop.
  const screenshotFolder = configuredFolder(inputs.screenshotFolder);
  useEffect(() => {
    if (!desktop || screenshotFolder === undefined) return undefined;
    const folder = screenshotFolder;
    let stopped = false;
    const scan = async () => {
      const current = latest.current;
      try {
        const result = await requestScreenshotScan(
          folder,
          current.currentMapId(),
          current.latestNativeState.current.screenshotBaselineKey,
        );
        if (stopped) return;
        const patch = screenshotScanPatch(latest.current.latestNativeState.current, result);
        if (patch.lastSelfPosition !== undefined) {
          const memberId = latest.current.ownMemberId();
          const at = latest.current.now?.() ?? Date.now();
          setArrivalTimes((times) => ({ ...times, [memberId]: at }));
          latest.current.onPosition?.();
        }
        latest.current.patchNativeState(patch);
        setNativeFeedback('');
      } catch {
        if (!stopped) feedbackText('screenshotWatcherFailed');
      }
    };
    void runScreenshotLoop({
      wait: () => requestFolderChangeWait('screenshots', folder),
      scan,
      sleep: latest.current.sleep ?? realSleep,
      stopped: () => stopped,
      onWaitFailed: () => feedbackText('screenshotWatcherFailed'),
    });
    return () => {
      stopped = true;
    };
  }, [desktop, screenshotFolder, feedbackText]);

  // The logs loop; a replaced index restarts it so the next scan reads the new task catalogue.
  const logsFolder = configuredFolder(inputs.logsFolder);
  const { logsLoopVersion } = inputs;
  useEffect(() => {
    if (!desktop || logsFolder === undefined) return undefined;
    const folder = logsFolder;
    let stopped = false;
    void runLogsLoop({
      wait: () => requestFolderChangeWait('logs', folder),
      runScan: (paths) => runLogsScan(paths, folder),
      sleep: latest.current.sleep ?? realSleep,
      stopped: () => stopped,
      onWaitFailed: () => feedbackText('logsScanFailed'),
    });
    return () => {
      stopped = true;
    };
  }, [desktop, logsFolder, logsLoopVersion, runLogsScan, feedbackText]);

  return {
    discoveredFolders,
    nativeFeedback,
    arrivalTimes,
    logsScanning,
    cleanupRunning,
    runLogsScan,
    chooseFolder,
    applyFolderSelection,
    cleanupScreenshots,
  };
}
