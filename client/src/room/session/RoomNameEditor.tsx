// The leader's inline editor of the Room name in the header.
import { useState } from 'react';
import { isValidRoomName } from './roomSessionText';

export interface RoomNameEditorProps {
  readonly name: string;
  readonly label: string;
  readonly onClose: () => void;
  /** Answers whether the name was sent; the editor stays open otherwise. */
  readonly onSave: (name: string) => boolean;
}

export function RoomNameEditor({ name, label, onClose, onSave }: RoomNameEditorProps) {
  const [draft, setDraft] = useState(name);
  return (
    <form
      className="room-title-editor"
      onSubmit={(event) => {
        event.preventDefault();
        if (onSave(draft)) onClose();
      }}
    >
      <input
        aria-label={label}
        value={draft}
        autoFocus
        onChange={(event) => setDraft(event.target.value.slice(0, 40))}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.preventDefault();
            event.stopPropagation();
            onClose();
          }
        }}
      />
    </form>
  );
}

/** Sends a valid trimmed name; false leaves the editor open. */
export function saveRoomName(name: string, send: ((name: string) => boolean) | null): boolean {
  const trimmed = name.trim();
  if (send === null || !isValidRoomName(trimmed)) return false;
  send(trimmed);
  return true;
}
