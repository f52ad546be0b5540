// The published manifest and what a check of it makes: shared by the manifest fetch and the root's check hook.

export interface UpdateManifest {
  readonly version: string;
  readonly protocolMajor: number;
  readonly releaseNotesUrl: string;
  readonly downloadUrl: string;
}

export type UpdateKind = 'none' | 'available' | 'required';

export interface UpdateClassification {
  readonly kind: UpdateKind;
  readonly manifest?: UpdateManifest;
}

export interface UpdateCheckResult {
  readonly status: 'unconfigured' | 'failed' | 'checked';
  readonly state?: UpdateClassification;
  readonly checkedAt?: number;
}

export type UpdateCheckOperation = (signal: AbortSignal) => Promise<UpdateCheckResult>;
