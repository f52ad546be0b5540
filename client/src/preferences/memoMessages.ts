// The chat message record, and the LOCAL memo as the preferences keep it: chat-shaped entries
// rebuilt from whatever was stored.

export type SoundKind = 'normal' | 'warning';

/** The object a chat message points to. */
export interface ChatReference {
  readonly kind: 'manual-pin' | 'task';
  readonly objectId: string;
  /** Required for "manual-pin", optional for "task". */
  readonly mapId?: string;
  readonly label: string;
}

/** One message of a Room's chat, or an entry of the LOCAL memo (which may lack the Room's fields). */
export interface ChatMessage {
  readonly messageId: string;
  readonly text: string;
  readonly authorName: string;
  readonly createdAt: string;
  /** Null when no member wrote it. */
  readonly memberId?: string | null;
  readonly kind?: 'user' | 'system';
  readonly sound?: SoundKind;
  readonly reference?: ChatReference;
  readonly systemEvent?: string;
  readonly systemParams?: { readonly name?: string; readonly oldName?: string; readonly newName?: string };
}

export const memoTextMaxLength = 200;
/** createdAt of entries whose time was never recorded. */
export const timeZeroIso = new Date(0).toISOString();

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isNonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value.length > 0;
}

function textWithin(value: unknown, max: number): value is string {
  return typeof value === 'string' && value.length >= 1 && value.length <= max;
}

// eslint-disable-next-line no-control-regex -- the pattern is there to find control characters
const controlCharacter = /[\u0000-\u001f\u007f]/;

/** A stored reference when it is valid, else undefined. */
export function normalizeChatReference(value: unknown): ChatReference | undefined {
  if (!isRecord(value)) return undefined;
  const { kind, objectId, mapId, label } = value;
  if (kind !== 'manual-pin' && kind !== 'task') return undefined;
  if (!textWithin(objectId, 128)) return undefined;
  if (!textWithin(label, 160) || controlCharacter.test(label)) return undefined;
  if (kind === 'manual-pin' || mapId !== undefined) {
    if (!textWithin(mapId, 128)) return undefined;
    return { kind, objectId, mapId, label };
  }
  return { kind, objectId, label };
}

function normalizeEntry(entry: Record<string, unknown>, place: number, authorFallback: string): ChatMessage {
  // Keys are added in the stored record's field order.
  const message: Record<string, unknown> = {
    messageId: isNonEmptyText(entry.messageId) ? entry.messageId : `legacy-local-memo-${place}`,
    text: typeof entry.text === 'string' ? entry.text.slice(0, memoTextMaxLength) : '',
    authorName: isNonEmptyText(entry.authorName) ? entry.authorName : authorFallback,
    createdAt: isNonEmptyText(entry.createdAt) ? entry.createdAt : timeZeroIso,
  };
  if (typeof entry.memberId === 'string' || entry.memberId === null) message.memberId = entry.memberId;
  message.kind = entry.kind === 'system' ? 'system' : 'user';
  if (entry.sound === 'normal' || entry.sound === 'warning') message.sound = entry.sound;
  const reference = normalizeChatReference(entry.reference);
  if (reference !== undefined) message.reference = reference;
  return message as unknown as ChatMessage;
}

/**
 * Rebuilds the memo list. An older record kept only the text of the newest entry in `memo`;
 * that text becomes a single entry so nothing the user wrote is lost.
 */
export function normalizeMemoMessages(stored: unknown, memoText: string, authorFallback: string): ChatMessage[] {
  if (Array.isArray(stored) && stored.length > 0) {
    return stored
      .filter(isRecord)
      .map((entry, place) => normalizeEntry(entry, place, authorFallback))
      .filter((message) => message.text !== '' || message.reference !== undefined);
  }
  if (memoText.trim() !== '') {
    return [
      {
        messageId: 'legacy-local-memo',
        text: memoText.slice(0, memoTextMaxLength),
        authorName: authorFallback,
        createdAt: timeZeroIso,
      },
    ];
  }
  return [];
}
