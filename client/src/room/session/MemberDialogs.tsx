// The kick confirmation and the own Room profile dialog.
import { useState } from 'react';
import type { Copy } from '../../text/copy';
import { neutralizeBidi } from '../../text/displayText';
import type { ParticipantMenuTable } from '../../text/participantMenuText';
import { isValidDisplayName } from '../../preferences/preferences';
import type { RoomMember } from '../types';
import { RoomModal } from './RoomModal';

export interface KickConfirmDialogProps {
  readonly copy: Copy;
  readonly participantCopy: ParticipantMenuTable;
  readonly memberName: string;
  readonly onCancel: () => void;
  readonly onConfirm: (blockRejoin: boolean) => void;
}

export function KickConfirmDialog({ copy, participantCopy, memberName, onCancel, onConfirm }: KickConfirmDialogProps) {
  const [block, setBlock] = useState(true);
  return (
    <RoomModal title={participantCopy.kick} closeLabel={copy.close} onClose={onCancel}>
      <p className="kick-member-name">{neutralizeBidi(memberName)}</p>
      <p>{participantCopy.kickConfirm}</p>
      <label>
        <input type="checkbox" checked={block} onChange={(event) => setBlock(event.target.checked)} />
        {copy.kickBlock}
      </label>
      <p className="room-help">{copy.bestEffortBlock}</p>
      <div className="dialog-actions">
        <button type="button" className="primary-button" onClick={() => onConfirm(block)}>
          {participantCopy.kick}
        </button>
        <button type="button" onClick={onCancel}>
          {copy.cancel}
        </button>
      </div>
    </RoomModal>
  );
}

export interface RoomProfileDialogProps {
  readonly copy: Copy;
  readonly member: RoomMember;
  readonly onClose: () => void;
  readonly onSave: (displayName: string, color: string) => void;
}

export function RoomProfileDialog({ copy, member, onClose, onSave }: RoomProfileDialogProps) {
  const [name, setName] = useState(member.displayName);
  const [color, setColor] = useState(member.color || '#7e9aac');
  const valid = isValidDisplayName(name);
  return (
    <RoomModal title={copy.profile} closeLabel={copy.close} onClose={onClose}>
      <form
        className="room-form"
        onSubmit={(event) => {
          event.preventDefault();
          if (valid) onSave(name.trim(), color);
        }}
      >
        <label>
          <span>{copy.displayName}</span>
          <input value={name} maxLength={20} onChange={(event) => setName(event.target.value.slice(0, 20))} />
        </label>
        {!valid && <p className="field-error">{copy.invalidName}</p>}
        <label>
          <span>{copy.color}</span>
          <input type="color" value={color} onChange={(event) => setColor(event.target.value)} />
          <span>{color}</span>
        </label>
        <button type="submit" className="primary-button" disabled={!valid}>
          {copy.save}
        </button>
      </form>
    </RoomModal>
  );
}
