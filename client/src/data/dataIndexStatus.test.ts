import { describe, expect, it } from 'vitest';
import { UiText } from '../text/uiText';
import { dataIndexStatusText, type DataIndexStatus } from './dataIndexStatus';

describe('dataIndexStatusText', () => {
  const rows: [DataIndexStatus, string, string][] = [
    [
      { kind: 'local' },
      'ローカルデータを使用中（オンライン更新先は未設定）',
      'Using local data (online updates are not configured)',
    ],
    [
      { kind: 'offline' },
      'ローカルデータを使用中（更新先に接続できません）',
      'Using local data (update service is unreachable)',
    ],
    [
      { kind: 'last-good', savedAt: '2026-03-04T05:06:07.089Z' },
      '前回の有効データ: 2026-03-04T05:06:07.089Z',
      'Last valid data: 2026-03-04T05:06:07.089Z',
    ],
    [{ kind: 'last-good' }, '前回の有効データ: ', 'Last valid data: '],
    [{ kind: 'checking' }, '更新を確認中', 'Checking for updates'],
    [{ kind: 'updated' }, '更新しました', 'Updated'],
    [{ kind: 'next-session' }, '次のセッションから更新', 'Updated for the next session'],
    [{ kind: 'current' }, '最新です', 'Up to date'],
    [{ kind: 'failed' }, '更新できませんでした（前回の有効データを維持）', 'Update failed (kept the last valid data)'],
    [{ kind: 'unavailable' }, 'データ未取得', 'Data unavailable'],
    [{ kind: 'something-else' as never }, 'データ未取得', 'Data unavailable'],
  ];
  it.each(rows)('%o', (status, ja, en) => {
    expect(dataIndexStatusText(status, UiText.ja)).toBe(ja);
    expect(dataIndexStatusText(status, UiText.en)).toBe(en);
  });
});
