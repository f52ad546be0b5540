// Local notices of the integration shown among the chat messages, and the no-Character
// reminder that posts one of them whenever the mode or its Character choice changes.
import { useCallback, useEffect, useRef, useState } from 'react';
import { newLocalId } from '../foundation/identifiers';
import type { ChatMessage } from '../preferences/memoMessages';
import type { GameMode, Language } from '../preferences/preferences';
import { IntegrationText } from './integrationText';

export const NOTICE_LIMIT = 100;

export function noCharacterNoticeText(language: Language): string {
  return IntegrationText[language].noCharacterNotice;
}

export function integrationNotice(text: string, now: Date = new Date()): ChatMessage {
  return {
    messageId: newLocalId('local-integration'),
    text,
    authorName: 'LOCAL',
    createdAt: now.toISOString(),
    kind: 'system',
  };
}

export function useIntegrationNotices() {
  const [notices, setNotices] = useState<readonly ChatMessage[]>([]);
  const post = useCallback(
    (text: string) => setNotices((current) => [...current, integrationNotice(text)].slice(-NOTICE_LIMIT)),
    [],
  );
  return { notices, post };
}

export interface NoCharacterNoticeInputs {
  /** Desktop, the setup wizard closed and a logs folder set. */
  readonly active: boolean;
  readonly mode: GameMode;
  /** The chosen candidate for the mode, "" when none. */
  readonly candidate: string;
  readonly language: Language;
  readonly post: (text: string) => void;
}

/** Posts once per change of mode or choice, never on a mere redraw. */
export function useNoCharacterNotice({ active, mode, candidate, language, post }: NoCharacterNoticeInputs): void {
  const lastKey = useRef('');
  useEffect(() => {
    if (!active) return;
    const key = `${mode}:${candidate}`;
    if (key === lastKey.current) return;
    lastKey.current = key;
    if (candidate === '') post(noCharacterNoticeText(language));
  }, [active, mode, candidate, language, post]);
}
