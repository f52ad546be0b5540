// The chat tab: the ten quick-message slots, of which only the filled and added ones show.
import { useState } from 'react';
import type { Copy } from '../../text/copy';
import { quickMessageSlots, type LocalPreferences, type QuickMessageSound } from '../../preferences/preferences';
import type { SettingsDialogTexts } from './settingsDialogText';

const SOUND_CHOICES: readonly { value: QuickMessageSound; label: 'soundNone' | 'soundNormal' | 'soundWarning' }[] = [
  { value: 'none', label: 'soundNone' },
  { value: 'normal', label: 'soundNormal' },
  { value: 'warning', label: 'soundWarning' },
];

export interface QuickMessagesTabProps {
  readonly copy: Copy;
  readonly draft: LocalPreferences;
  readonly text: SettingsDialogTexts;
  readonly edit: (patch: Partial<LocalPreferences>) => void;
}

const slotKey = (slot: number) => (slot === quickMessageSlots - 1 ? '0' : String(slot + 1));

export function QuickMessagesTab({ copy, draft, text, edit }: QuickMessagesTabProps) {
  // Rows shown: filled when the tab opened, added since, or filled now.
  const [shown, setShown] = useState<ReadonlySet<number>>(
    () => new Set(draft.quickMessages.flatMap((text, slot) => (text !== '' ? [slot] : []))),
  );
  const rows = Array.from({ length: quickMessageSlots }, (_, slot) => slot).filter(
    (slot) => shown.has(slot) || (draft.quickMessages[slot] ?? '') !== '',
  );
  const nextEmpty = Array.from({ length: quickMessageSlots }, (_, slot) => slot).find(
    (slot) => !rows.includes(slot) && (draft.quickMessages[slot] ?? '') === '',
  );
  const setSlot = <T,>(list: readonly T[], slot: number, value: T, fill: T): T[] => {
    const next = Array.from({ length: quickMessageSlots }, (_, i) => list[i] ?? fill);
    next[slot] = value;
    return next;
  };
  return (
    <div className="settings-fields">
      <h3>{copy.quickMessages}</h3>
      {rows.length === 0 && <p>{copy.messageLogEmpty}</p>}
      {rows.map((slot) => (
        <div className="quick-message-row" key={slot}>
          <b>{slotKey(slot)}</b>
          <input
            aria-label={`${copy.quickMessages} ${slot + 1}`}
            value={draft.quickMessages[slot] ?? ''}
            onChange={(event) =>
              edit({ quickMessages: setSlot(draft.quickMessages, slot, event.target.value.slice(0, 40), '') })
            }
          />
          <label>
            <span>SE</span>
            <select
              value={draft.quickMessageSounds[slot] ?? 'none'}
              onChange={(event) =>
                edit({
                  quickMessageSounds: setSlot(
                    draft.quickMessageSounds,
                    slot,
                    event.target.value as QuickMessageSound,
                    'none',
                  ),
                })
              }
            >
              {SOUND_CHOICES.map((choice) => (
                <option key={choice.value} value={choice.value}>
                  {text[choice.label]}
                </option>
              ))}
            </select>
          </label>
        </div>
      ))}
      <button
        type="button"
        disabled={rows.length >= quickMessageSlots || nextEmpty === undefined}
        onClick={() => {
          if (nextEmpty !== undefined) setShown((current) => new Set([...current, nextEmpty]));
        }}
      >
        {`＋ ${copy.addMessage}`}
      </button>
    </div>
  );
}
