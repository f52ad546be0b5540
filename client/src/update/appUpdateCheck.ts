// The update-manifest check as the root component sees it.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { appVersion, developmentBuild, updateManifestUrl, type UpdateDestinationKind } from './updateConfig';
import { cachedUpdateCheck, fetchUpdateManifest } from './updateManifest';
import type {
  UpdateCheckOperation,
  UpdateCheckResult,
  UpdateClassification,
  UpdateKind,
  UpdateManifest,
} from './updateCheckRecords';
import { isSecureUpdateUrl } from './updateUrls';

export type { UpdateCheckOperation, UpdateCheckResult, UpdateClassification, UpdateKind, UpdateManifest };

export type UpdateCheckStatus = 'idle' | 'checking' | 'unconfigured' | 'failed' | 'checked';

export interface AppUpdateCheck {
  readonly kind: UpdateKind;
  readonly manifest?: UpdateManifest;
  readonly status: UpdateCheckStatus;
  readonly checkedAt: number | null;
  readonly checkNow: () => void;
  readonly configured: boolean;
  readonly roomConnected: boolean;
}

export interface UpdateCheckSource {
  readonly configured: boolean;
  readonly check: UpdateCheckOperation;
}

/** The published manifest of this build's settings, with single flight and a 30-second reuse. */
export function manifestUpdateCheck(
  url: string = updateManifestUrl,
  allowLoopback: boolean = developmentBuild,
  fetchOperation?: (input: string, init: RequestInit) => Promise<Response>,
  clock?: () => number,
): UpdateCheckSource {
  return {
    configured: isSecureUpdateUrl(url, allowLoopback),
    check: cachedUpdateCheck(
      (signal) => fetchUpdateManifest(url, appVersion, allowLoopback, fetchOperation, signal),
      clock,
    ),
  };
}

export type { UpdateDestinationKind };

/**
 * One check shortly after mount, further checks only through `checkNow`; a result that
 * arrives after the mount was undone is ignored. Never fails.
 */
export function useAppUpdateCheck(given?: UpdateCheckSource): AppUpdateCheck {
  const own = useRef<UpdateCheckSource | null>(null);
  if (given === undefined && own.current === null) own.current = manifestUpdateCheck();
  const source = given ?? own.current!;
  const [classification, setClassification] = useState<UpdateClassification>({ kind: 'none' });
  const [status, setStatus] = useState<UpdateCheckStatus>('idle');
  const [checkedAt, setCheckedAt] = useState<number | null>(null);
  const mountSignal = useRef<AbortSignal | null>(null);
  const sourceRef = useRef(source);
  sourceRef.current = source;

  const checkNow = useCallback(() => {
    const signal = mountSignal.current;
    if (signal === null || signal.aborted) return;
    setStatus('checking');
    void sourceRef.current
      .check(signal)
      .catch((): UpdateCheckResult => ({ status: 'failed' }))
      .then((result) => {
        if (signal.aborted) return;
        setStatus(result.status);
        if (result.status === 'checked' && result.state !== undefined) {
          setClassification(result.state);
          setCheckedAt(result.checkedAt ?? null);
        }
      });
  }, []);

  useEffect(() => {
    const controller = new AbortController();
    mountSignal.current = controller.signal;
    queueMicrotask(() => {
      if (!controller.signal.aborted) checkNow();
    });
    return () => controller.abort();
  }, [checkNow]);

  const configured = source.configured;
  return useMemo(
    () => ({
      kind: classification.kind,
      ...(classification.kind !== 'none' && classification.manifest !== undefined
        ? { manifest: classification.manifest }
        : {}),
      status,
      checkedAt,
      checkNow,
      configured,
      roomConnected: false,
    }),
    [classification, status, checkedAt, checkNow, configured],
  );
}
