// The in-app legal view's own labels around the documents.
import { textPair } from '../text/textPairs';

export const LegalViewText = textPair(
  { documentVersion: '文書版', operatorContact: '運営・お問い合わせ' },
  { documentVersion: 'Document version', operatorContact: 'Operator / contact' },
);
