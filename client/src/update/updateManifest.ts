// Reads the published update manifest and decides what it means for this release.
import type {
  UpdateCheckOperation,
  UpdateCheckResult,
  UpdateClassification,
  UpdateManifest,
} from './updateCheckRecords';
import { roomProtocolMajor, updateChannel, type UpdateChannel } from './updateConfig';
import { compareSemver, parseSemver } from './semver';
import { isAllowedUpdateDestination, isSecureUpdateUrl } from './updateUrls';

export const updateManifestMaxBytes = 16384;
export const updateCheckTimeLimitMs = 5000;
export const updateCheckReuseMs = 30000;

/** Whole-document check: any bad field refuses the manifest. */
export function parseUpdateManifest(
  value: unknown,
  allowLoopback = false,
  channel: UpdateChannel = updateChannel,
): UpdateManifest {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw new Error('Invalid manifest');
  const { version, protocolMajor, releaseNotesUrl, downloadUrl } = value as Record<string, unknown>;
  if (
    typeof version !== 'string' ||
    parseSemver(version) === null ||
    typeof protocolMajor !== 'number' ||
    !Number.isSafeInteger(protocolMajor) ||
    protocolMajor < 1 ||
    typeof releaseNotesUrl !== 'string' ||
    typeof downloadUrl !== 'string' ||
    !isSecureUpdateUrl(releaseNotesUrl, allowLoopback) ||
    !isSecureUpdateUrl(downloadUrl, allowLoopback)
  ) {
    throw new Error('Invalid manifest');
  }
  if (
    channel === 'store' &&
    !(
      isAllowedUpdateDestination(downloadUrl, 'download', false, undefined, 'store') &&
      isAllowedUpdateDestination(releaseNotesUrl, 'releaseNotes', false, undefined, 'store')
    )
  ) {
    throw new Error('Invalid Store update destination');
  }
  return { version, protocolMajor, releaseNotesUrl, downloadUrl };
}

/** An equal or older release is no update; another Room protocol major makes it required. */
export function classifyUpdate(
  manifest: UpdateManifest,
  currentVersion: string,
  roomMajor: number = roomProtocolMajor,
): UpdateClassification {
  if (compareSemver(manifest.version, currentVersion) <= 0) return { kind: 'none' };
  return { kind: manifest.protocolMajor === roomMajor ? 'available' : 'required', manifest };
}

export type FetchOperation = (input: string, init: RequestInit) => Promise<Response>;

async function readBounded(response: Response): Promise<Uint8Array | null> {
  const body = response.body;
  const declared = Number(response.headers.get('content-length') ?? Number.NaN);
  if (response.status < 200 || response.status > 299 || body === null || declared > updateManifestMaxBytes) {
    await body?.cancel().catch(() => undefined);
    return null;
  }
  const reader = body.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.byteLength;
      if (total > updateManifestMaxBytes) {
        await reader.cancel().catch(() => undefined);
        return null;
      }
      chunks.push(value);
    }
  } finally {
    reader.releaseLock();
  }
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.byteLength;
  }
  return bytes;
}

/** One manifest request with a time limit and a bounded body; every failure is "failed". */
export async function fetchUpdateManifest(
  url: string,
  currentVersion: string,
  allowLoopback = false,
  fetchOperation: FetchOperation = (input, init) => fetch(input, init),
  signal?: AbortSignal,
): Promise<UpdateCheckResult> {
  if (url === '' || !isSecureUpdateUrl(url, allowLoopback)) return { status: 'unconfigured' };
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), updateCheckTimeLimitMs);
  const onAbort = () => controller.abort();
  if (signal?.aborted === true) controller.abort();
  else signal?.addEventListener('abort', onAbort);
  try {
    const response = await fetchOperation(url, {
      method: 'GET',
      cache: 'no-store',
      credentials: 'omit',
      redirect: 'error',
      signal: controller.signal,
      headers: { accept: 'application/json' },
    });
    const bytes = await readBounded(response);
    if (bytes === null) return { status: 'failed' };
    const text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    const manifest = parseUpdateManifest(JSON.parse(text) as unknown, allowLoopback, updateChannel);
    return { status: 'checked', state: classifyUpdate(manifest, currentVersion), checkedAt: Date.now() };
  } catch {
    return { status: 'failed' };
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', onAbort);
  }
}

/** Single flight plus a 30-second reuse of any result; a clock that went back makes it stale. */
export function cachedUpdateCheck(check: UpdateCheckOperation, clock: () => number = Date.now): UpdateCheckOperation {
  let inFlight: Promise<UpdateCheckResult> | null = null;
  let last: { result: UpdateCheckResult; at: number } | null = null;
  return (signal) => {
    if (inFlight !== null) return inFlight;
    if (last !== null) {
      const age = clock() - last.at;
      if (age >= 0 && age < updateCheckReuseMs) return Promise.resolve(last.result);
    }
    const running = (async () => {
      let result: UpdateCheckResult;
      try {
        result = await check(signal);
      } catch {
        result = { status: 'failed' };
      }
      last = { result, at: clock() };
      return result;
    })().finally(() => {
      inFlight = null;
    });
    inFlight = running;
    return running;
  };
}
