// Before a browser joins: what the Room is, and the name, colour and language to join with.
import { useState } from 'react';
import type { Copy } from '../../text/copy';
import { neutralizeBidi } from '../../text/displayText';
import { isValidDisplayName } from '../../preferences/preferences';
import type { RoomLanguage } from '../types';
import { RoomModal } from './RoomModal';
import { modeText } from '../roomLabels';
import { languageName, languages } from '../../text/languageNames';
import type { JoinPreviewTarget, RoomProfile } from './roomSessionReducer';

export interface JoinPreviewDialogProps {
  readonly copy: Copy;
  readonly target: JoinPreviewTarget;
  readonly mapName: string;
  readonly displayName: string;
  readonly color: string;
  readonly onClose: () => void;
  readonly onJoin: (profile: RoomProfile) => void;
}

export function JoinPreviewDialog({
  copy,
  target,
  mapName,
  displayName,
  color,
  onClose,
  onJoin,
}: JoinPreviewDialogProps) {
  const { preview, access } = target;
  const [name, setName] = useState(displayName);
  const [chosenColor, setColor] = useState(color);
  const [language, setLanguage] = useState<RoomLanguage>(preview.language);
  const nameValid = isValidDisplayName(name);
  return (
    <RoomModal title={copy.joinRoom} closeLabel={copy.close} onClose={onClose}>
      <form
        className="room-form"
        onSubmit={(event) => {
          event.preventDefault();
          if (nameValid && preview.joinable) onJoin({ displayName: name.trim(), color: chosenColor, language });
        }}
      >
        <div className="join-preview-title">
          <strong>{neutralizeBidi(preview.name)}</strong>
          {access.kind === 'invite' && access.inviteCode !== undefined && (
            <span>
              {copy.roomCode}: {access.inviteCode}
            </span>
          )}
          <span>
            {mapName} · {preview.memberCount} / {preview.maxParticipants}
          </span>
        </div>
        <div className="room-readonly">
          <span>{copy.mode}</span> <span>{modeText(preview.mode, copy)}</span>{' '}
          <span className="room-fixed">{copy.roomModeFixed}</span>
        </div>
        <div className="room-readonly">
          <span>{copy.roomLanguage}</span> <span>{languageName(preview.language)}</span>
        </div>
        <label>
          <span>{copy.displayName}</span>
          <input value={name} maxLength={20} onChange={(event) => setName(event.target.value.slice(0, 20))} />
        </label>
        {!nameValid && <p className="field-error">{copy.invalidName}</p>}
        <label>
          <span>{copy.color}</span>
          <input type="color" value={chosenColor} onChange={(event) => setColor(event.target.value)} />
          <span>{chosenColor}</span>
        </label>
        <label>
          <span>{copy.language}</span>
          <select value={language} onChange={(event) => setLanguage(event.target.value as RoomLanguage)}>
            {languages.map((choice) => (
              <option key={choice} value={choice}>
                {languageName(choice)}
              </option>
            ))}
          </select>
        </label>
        <button type="submit" className="primary-button" disabled={!nameValid || !preview.joinable}>
          {preview.joinable ? copy.joinRoom : copy.full}
        </button>
      </form>
    </RoomModal>
  );
}
