// The chat panel as the root mounts it in the left panel.
import type { Copy } from '../../text/copy';
import type { ChatReference } from '../../preferences/memoMessages';
import type { LocalPreferences } from '../../preferences/preferences';
import { ChatPanel } from './ChatPanel';
import type { ChatState } from './useChat';

export interface ChatSectionProps {
  readonly copy: Copy;
  readonly preferences: LocalPreferences;
  readonly chat: ChatState;
  /** Defaults to the set the chat state was given. */
  readonly mutedMemberIds?: ReadonlySet<string>;
  readonly mobileLayout?: boolean;
  readonly onReferenceClick?: (reference: ChatReference) => void;
}

export function ChatSection({
  copy,
  preferences,
  chat,
  mutedMemberIds,
  mobileLayout,
  onReferenceClick,
}: ChatSectionProps) {
  return (
    <ChatPanel
      ownColor={preferences.color}
      authorColors={chat.authorColors}
      copy={copy}
      language={preferences.language}
      messages={chat.messages}
      draft={chat.draft}
      reference={chat.reference}
      feedback={chat.feedback}
      quickMessages={preferences.quickMessages}
      mutedMemberIds={mutedMemberIds ?? chat.mutedMemberIds}
      onDraftChange={chat.setDraftText}
      onRemoveReference={() => chat.setReference(null)}
      onReferenceClick={onReferenceClick ?? chat.openReference}
      onSend={chat.send}
      onQuickMessage={chat.sendQuickMessage}
      onClear={chat.inRoom ? undefined : chat.clearMemo}
      room={chat.inRoom}
      mobileLayout={mobileLayout}
      fieldFocusVersion={chat.fieldFocusVersion}
    />
  );
}
