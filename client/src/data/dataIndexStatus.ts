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

/** The two copies of the status texts, under the interface-text keys. */
export const dataIndexStatusCopy: { readonly ja: DataIndexStatusTexts; readonly en: DataIndexStatusTexts } = {
  ja: {
    dataLocal: 'ローカルデータを使用中（オンライン更新先は未設定）',
    dataOffline: 'ローカルデータを使用中（更新先に接続できません）',
    dataLastGood: '前回の有効データ',
    dataChecking: '更新を確認中',
    dataUpdated: '更新しました',
    dataNextSession: '次のセッションから更新',
    dataCurrent: '最新です',
    dataUpdateFailed: '更新できませんでした（前回の有効データを維持）',
    indexUnavailable: 'データ未取得',
  },
  en: {
    dataLocal: 'Using local data (online updates are not configured)',
    dataOffline: 'Using local data (update service is unreachable)',
    dataLastGood: 'Last valid data',
    dataChecking: 'Checking for updates',
    dataUpdated: 'Updated',
    dataNextSession: 'Updated for the next session',
    dataCurrent: 'Up to date',
    dataUpdateFailed: 'Update failed (kept the last valid data)',
    indexUnavailable: 'Data unavailable',
  },
};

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
