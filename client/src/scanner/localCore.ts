// The web side of the scanner road: one shell command carries each request to a fresh
// scanner process; these are the only requests the application ever sends.
import { hasDesktopBridge, invoke } from '../platform/desktopBridge';
import type { LocalPreferences } from '../preferences/preferences';
import type { NativeLocalState } from './nativeLocalState';

export type NativeFolderKind = 'screenshots' | 'logs';

export const LOCAL_CORE_COMMAND = 'local_core_request';
export const FOLDER_WAIT_TIMEOUT_MS = 30000;
export const NOT_AVAILABLE_TEXT = 'Native EFT integration is available only in the Windows App';
export const FAILED_TEXT = 'Native EFT integration failed';
export const CANCELED_TEXT = 'Folder selection canceled';

export interface NativeFolderCandidate {
  readonly path: string;
  readonly [key: string]: unknown;
}

export interface ScreenshotScanResult {
  readonly baselineKey: string;
  readonly recognizedCount: number;
  readonly position?: Readonly<Record<string, unknown>>;
}

export interface LogsScanResult {
  readonly checkpoints: readonly unknown[];
  readonly context: NativeLocalState['logsContext'];
  readonly profiles: readonly NativeLocalState['logsProfiles'][number][];
  readonly generations: readonly { readonly candidateKey: string; readonly generationId: string }[];
  readonly events: readonly {
    readonly taskId: string;
    readonly status: string;
    readonly candidateKey: string;
    readonly generationId: string;
  }[];
  readonly scannedFiles: number;
  readonly scannedBytes: number;
  readonly [key: string]: unknown;
}

export interface FolderChangeResult {
  readonly changed: boolean;
  readonly relativePaths: readonly string[];
  readonly rescanRequired: boolean;
}

export interface ScreenshotCleanupPreview {
  readonly count: number;
  readonly totalBytes: number;
  readonly names: readonly string[];
}

/** A cancelled folder dialog: callers drop it silently. */
export function isAbortError(error: unknown): boolean {
  return error instanceof Error && error.name === 'AbortError';
}

function abortError(): Error {
  const error = new Error(CANCELED_TEXT);
  error.name = 'AbortError';
  return error;
}

/** Sends one request and gives the reply's data; a reply that is not ok becomes an Error. */
export async function requestLocalCore(request: Record<string, unknown>): Promise<unknown> {
  if (!hasDesktopBridge()) throw new Error(NOT_AVAILABLE_TEXT);
  const reply = (await invoke(LOCAL_CORE_COMMAND, { request })) as Record<string, unknown> | null | undefined;
  const record = typeof reply === 'object' && reply !== null ? reply : {};
  if (record.canceled === true) throw abortError();
  if (record.ok !== true) throw new Error(typeof record.error === 'string' ? record.error : FAILED_TEXT);
  return record.data;
}

export async function requestFolderPick(kind: NativeFolderKind, initialFolder = ''): Promise<string> {
  const data = (await requestLocalCore({ command: 'pick-folder', kind, initialFolder })) as { folder?: unknown } | null;
  return typeof data?.folder === 'string' ? data.folder : '';
}

export async function requestFolderDiscovery(kind: NativeFolderKind): Promise<NativeFolderCandidate[]> {
  const data = await requestLocalCore({ command: 'discover-folders', kind });
  return Array.isArray(data)
    ? (data as unknown[]).filter(
        (entry): entry is NativeFolderCandidate => typeof (entry as { path?: unknown } | null)?.path === 'string',
      )
    : [];
}

export async function requestScreenshotScan(
  folder: string,
  mapId: string,
  baselineKey: string,
): Promise<ScreenshotScanResult> {
  return (await requestLocalCore({ command: 'scan-screenshots', folder, mapId, baselineKey })) as ScreenshotScanResult;
}

export async function requestLogsScan(
  folder: string,
  state: NativeLocalState,
  relativePaths: readonly string[] = [],
  skipTaskFiles = false,
): Promise<LogsScanResult> {
  const logs = { folder, checkpoints: state.logsCheckpoints, context: state.logsContext, relativePaths, skipTaskFiles };
  return (await requestLocalCore({ command: 'scan-logs', logs })) as LogsScanResult;
}

export async function requestFolderChangeWait(
  kind: NativeFolderKind,
  folder: string,
  timeoutMs = FOLDER_WAIT_TIMEOUT_MS,
): Promise<FolderChangeResult> {
  return (await requestLocalCore({ command: 'wait-folder-change', kind, folder, timeoutMs })) as FolderChangeResult;
}

export async function requestCleanupPreview(folder: string): Promise<ScreenshotCleanupPreview> {
  return (await requestLocalCore({ command: 'preview-screenshot-cleanup', folder })) as ScreenshotCleanupPreview;
}

export async function requestScreenshotDeletion(
  folder: string,
  names: readonly string[],
): Promise<{ failures: string[] }> {
  return (await requestLocalCore({ command: 'delete-screenshots', folder, names })) as { failures: string[] };
}

/** The folder setting trimmed, or undefined when nothing is set. */
export function configuredFolder(text: string): string | undefined {
  const trimmed = text.trim();
  return trimmed === '' ? undefined : trimmed;
}

export function folderSelectionPatch(
  kind: NativeFolderKind,
  folder: string,
): Pick<Partial<LocalPreferences>, 'screenshotFolder' | 'logsFolder'> {
  const trimmed = folder.trim();
  if (trimmed === '') throw new Error('An explicit native folder selection is required');
  return kind === 'screenshots' ? { screenshotFolder: trimmed } : { logsFolder: trimmed };
}
