// The chat section of the left panel: the Room chat or the LOCAL memo, quick messages and digit keys.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import type { Copy } from '../../text/copy';
import type { ChatMessage, ChatReference } from '../../preferences/memoMessages';
import { memoTextMaxLength } from '../../preferences/memoMessages';
import { neutralizeBidi } from '../../text/displayText';
import type { Language } from '../../preferences/preferences';
import { ChatPanelText } from './chatSystemText';
import { formatClockTime, linkifyText } from './chatText';
import './chat.css';

const UNKNOWN_AUTHOR_COLOR = '#71847f';
const BOTTOM_SLACK_PX = 24;
const QUICK_BUTTONS = 10;

export interface ChatPanelProps {
  readonly ownColor: string;
  readonly authorColors: ReadonlyMap<string, string>;
  readonly copy: Copy;
  readonly language: Language;
  readonly messages: readonly ChatMessage[];
  readonly draft: string;
  readonly reference: ChatReference | null;
  readonly feedback: string;
  readonly quickMessages: readonly string[];
  readonly mutedMemberIds: ReadonlySet<string>;
  readonly onDraftChange: (draft: string) => void;
  readonly onRemoveReference: () => void;
  readonly onReferenceClick: (reference: ChatReference) => void;
  readonly onSend: () => void;
  readonly onQuickMessage: (slot: number) => void;
  readonly onClear?: () => void;
  readonly room?: boolean;
  readonly mobileLayout?: boolean;
  /** A change moves the focus to the text field on the next tick. */
  readonly fieldFocusVersion?: number;
}

function typingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return (
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    target instanceof HTMLSelectElement ||
    target.isContentEditable
  );
}

/** The slot a digit key stands for: 1–9 are the first nine, 0 the tenth; null for other keys. */
export function digitKeySlot(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'metaKey'>): number | null {
  if (event.ctrlKey || event.altKey || event.metaKey || !/^[0-9]$/.test(event.key)) return null;
  return event.key === '0' ? 9 : Number(event.key) - 1;
}

export function ChatPanel(props: ChatPanelProps) {
  const { copy, language, room = false } = props;
  const listRef = useRef<HTMLDivElement | null>(null);
  const fieldRef = useRef<HTMLTextAreaElement | null>(null);
  const atBottom = useRef(true);
  const [showLatest, setShowLatest] = useState(false);
  const [composing, setComposing] = useState(false);

  const latest = useRef(props);
  latest.current = props;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (typingTarget(event.target) || typingTarget(document.activeElement)) return;
      const slot = digitKeySlot(event);
      if (slot === null) return;
      if ((latest.current.quickMessages[slot] ?? '').trim() === '') return;
      event.preventDefault();
      latest.current.onQuickMessage(slot);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const fieldFocusVersion = props.fieldFocusVersion ?? 0;
  useEffect(() => {
    if (fieldFocusVersion === 0) return undefined;
    const timer = setTimeout(() => fieldRef.current?.focus(), 0);
    return () => clearTimeout(timer);
  }, [fieldFocusVersion]);

  const shown = room
    ? props.messages.filter((m) => !m.memberId || !props.mutedMemberIds.has(m.memberId))
    : props.messages;
  const newestId = shown[shown.length - 1]?.messageId;
  useLayoutEffect(() => {
    const list = listRef.current;
    // An empty list has nothing to scroll to; reading its height would lay out the whole page mid-commit.
    if (list && atBottom.current && newestId !== undefined) list.scrollTop = list.scrollHeight;
  }, [newestId]);

  const onScroll = () => {
    const list = listRef.current;
    if (!list) return;
    atBottom.current = list.scrollHeight - list.scrollTop - list.clientHeight <= BOTTOM_SLACK_PX;
    setShowLatest(!atBottom.current);
  };

  const canSend = props.draft.trim() !== '' || props.reference !== null;
  const send = () => {
    if (!canSend) return;
    props.onSend();
    setComposing(false);
  };
  const onFieldKey = (event: ReactKeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey) return;
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    send();
  };

  const quickSlots = props.quickMessages
    .map((text, slot) => ({ text: text.trim(), slot }))
    .filter((entry) => entry.text !== '')
    .slice(0, QUICK_BUTTONS);

  return (
    <section className={`panel-section chat-section${composing ? ' is-composing touch-composing' : ''}`}>
      <div className="section-heading">
        {copy.chat} <span className="chat-tag">{room ? copy.roomChatTag : copy.localMemoTag}</span>
      </div>
      <div className="chat-log" role="log" aria-live="polite" ref={listRef} onScroll={onScroll}>
        {shown.length === 0 ? (
          <p className="chat-empty">{copy.messageLogEmpty}</p>
        ) : (
          shown.map((message) => {
            const system = message.kind === 'system';
            const color = room
              ? (message.memberId && props.authorColors.get(message.memberId)) || UNKNOWN_AUTHOR_COLOR
              : props.ownColor;
            return (
              <div
                key={message.messageId}
                className={`chat-message${system ? ' is-system' : ''}`}
                data-message-id={message.messageId}
              >
                <div className="chat-message-meta">
                  {!system && <span className="chat-dot" style={{ backgroundColor: color }} aria-hidden="true" />}
                  <span className="chat-author">{neutralizeBidi(message.authorName)}</span>
                  <time className="chat-time">{formatClockTime(message.createdAt, language)}</time>
                </div>
                {message.text !== '' && (
                  <div className="chat-text">
                    {message.sound !== undefined && <span title={ChatPanelText[language].soundMark}>{'<♪> '}</span>}
                    {linkifyText(message.text).map((part, place) =>
                      part.kind === 'link' ? (
                        <a key={place} href={part.href} target="_blank" rel="noopener noreferrer">
                          {part.text}
                        </a>
                      ) : (
                        <span key={place}>{part.text}</span>
                      ),
                    )}
                  </div>
                )}
                {message.reference !== undefined && (
                  <button
                    type="button"
                    className="chat-reference"
                    onClick={() => props.onReferenceClick(message.reference!)}
                  >
                    {`↗ ${neutralizeBidi(message.reference.label)}`}
                  </button>
                )}
              </div>
            );
          })
        )}
      </div>
      {showLatest && (
        <button
          type="button"
          className="chat-latest"
          onClick={() => listRef.current?.scrollTo({ top: listRef.current.scrollHeight, behavior: 'smooth' })}
        >
          {ChatPanelText[language].backToLatest}
        </button>
      )}
      {quickSlots.length > 0 && (
        <div className="chat-quick-messages">
          {quickSlots.map(({ text, slot }) => (
            <button key={slot} type="button" onClick={() => props.onQuickMessage(slot)}>
              {text}
            </button>
          ))}
        </div>
      )}
      {props.reference !== null && (
        <div className="chat-pending-reference">
          <span>{`↗ ${neutralizeBidi(props.reference.label)}`}</span>
          <button type="button" aria-label={copy.close} onClick={props.onRemoveReference}>
            ×
          </button>
        </div>
      )}
      {props.feedback !== '' && <p className="chat-feedback error-text">{props.feedback}</p>}
      <textarea
        ref={fieldRef}
        className="chat-input"
        rows={3}
        maxLength={memoTextMaxLength}
        value={props.draft}
        placeholder={room ? copy.roomChatPlaceholder : copy.memoPlaceholder}
        onChange={(event) => props.onDraftChange(event.target.value.slice(0, memoTextMaxLength))}
        onKeyDown={onFieldKey}
        onFocus={() => {
          if (props.mobileLayout) setComposing(true);
        }}
      />
      <div className="chat-actions">
        <button type="button" className="primary-button" disabled={!canSend} onClick={send}>
          {copy.sendMessage}
        </button>
        {!room && props.onClear && (
          <button type="button" disabled={shown.length === 0} onClick={props.onClear}>
            {copy.deleteMemo}
          </button>
        )}
      </div>
    </section>
  );
}
