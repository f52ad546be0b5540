// The logs status section's texts of a count, as a ja/en pair beside it.
import { textPair } from '../../text/textPairs';

export const LogsStatusText = textPair({ files: (count: number) => `${count} ファイル` }, { files: (count: number) => `${count} files` });
