// Settings dialog texts kept as a ja/en pair beside it.
import { textPair } from '../../text/textPairs';

export const SettingsDialogText = textPair({ shareSelfPosition: 'Roomで現在位置を共有' }, { shareSelfPosition: 'Share Self Position in Room' });
