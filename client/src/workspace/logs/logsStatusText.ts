// The logs status section's texts, as a ja/en pair beside it.
import { textPair } from '../../text/textPairs';

export const LogsStatusText = textPair(
  {
    files: (count: number) => `${count} ファイル`,
    neverScanned: 'まだログを読み取っていません',
    scanning: 'ログを読み取り中…',
    lastScan: '最終読み取り',
  },
  {
    files: (count: number) => `${count} files`,
    neverScanned: 'Logs not read yet',
    scanning: 'Reading logs…',
    lastScan: 'Last read',
  },
);
