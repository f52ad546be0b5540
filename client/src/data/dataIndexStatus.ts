// The outcome of the data-index steps as shown on the settings data tab.

export type DataIndexStatusKind =
  'local' | 'offline' | 'last-good' | 'checking' | 'updated' | 'next-session' | 'current' | 'failed' | 'unavailable';

export interface DataIndexStatus {
  readonly kind: DataIndexStatusKind;
  /** Only for "last-good": the stored copy's save time as stored. */
  readonly savedAt?: string;
}

export interface DataIndexStatusTexts {
  readonly dataLocal: string;
  readonly dataOffline: string;
  readonly dataLastGood: string;
  readonly dataChecking: string;
  readonly dataUpdated: string;
  readonly dataNextSession: string;
  readonly dataCurrent: string;
  readonly dataUpdateFailed: string;
  readonly indexUnavailable: string;
}

export function dataIndexStatusText(status: DataIndexStatus, texts: DataIndexStatusTexts): string {
  switch (status.kind) {
    case 'local':
      return texts.dataLocal;
    case 'offline':
      return texts.dataOffline;
    case 'last-good':
      return `${texts.dataLastGood}: ${status.savedAt ?? ''}`;
    case 'checking':
      return texts.dataChecking;
    case 'updated':
      return texts.dataUpdated;
    case 'next-session':
      return texts.dataNextSession;
    case 'current':
      return texts.dataCurrent;
    case 'failed':
      return texts.dataUpdateFailed;
    default:
      return texts.indexUnavailable;
  }
}
