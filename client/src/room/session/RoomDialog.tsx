// The Room dialog: create a Room, or join one by code or invite link.
import { useEffect, useState, type FormEvent, type ReactNode } from 'react';
import type { Copy } from '../../text/copy';
import type { DataIndex } from '../../data/types';
import type { CreateRoomBody, GameMode, RoomLanguage } from '../types';
import { modeText } from '../roomLabels';
import { languageName, languages } from '../../text/languageNames';
import { RoomModal } from './RoomModal';
import { clampParticipants, defaultRoomName, isValidRoomName } from './roomSessionText';
import type { RoomDialogKind } from './roomSessionReducer';

export interface RoomDialogProps {
  readonly kind: RoomDialogKind;
  readonly copy: Copy;
  readonly index: DataIndex;
  readonly currentMapId: string;
  readonly currentMode: GameMode;
  readonly language: RoomLanguage;
  readonly error: string;
  readonly onClose: () => void;
  readonly onCreate: (body: CreateRoomBody) => void;
  readonly onJoin: (text: string) => void;
  /** The public directory on the find page; without it the page shows the Room error itself. */
  readonly renderDirectory?: () => ReactNode;
}

const MODES: readonly GameMode[] = ['pvp-season', 'pve', 'pvp'];

function RoomErrorText({ error }: { error: string }) {
  return error === '' ? null : (
    <p className="room-error" role="alert">
      {error}
    </p>
  );
}

export function RoomDialog(props: RoomDialogProps) {
  const { copy, kind } = props;
  const title = kind === 'create' ? copy.roomCreate : kind === 'find' ? copy.findRoom : copy.joinRoom;
  return (
    <RoomModal
      title={title}
      closeLabel={copy.close}
      className={kind === 'find' ? 'room-modal-wide' : ''}
      onClose={props.onClose}
    >
      {kind === 'create' && <CreateForm {...props} />}
      {kind === 'join' && <JoinForm {...props} />}
      {kind === 'find' && (
        <>
          {props.renderDirectory?.()}
          {props.renderDirectory === undefined && <RoomErrorText error={props.error} />}
        </>
      )}
    </RoomModal>
  );
}

function CreateForm({ copy, index, currentMapId, currentMode, language, error, onCreate }: RoomDialogProps) {
  const [isPublic, setIsPublic] = useState(false);
  const [mode, setMode] = useState<GameMode>(currentMode);
  const [roomLanguage, setRoomLanguage] = useState<RoomLanguage>(language);
  const [mapId, setMapId] = useState(currentMapId);
  const [maxParticipants, setMaxParticipants] = useState(5);
  const [typed, setTyped] = useState(false);
  const [attempted, setAttempted] = useState(false);
  const mapName = index.mapManifests.find((map) => map.id === mapId)?.displayName ?? '';
  const [name, setName] = useState(() => defaultRoomName(mode, roomLanguage, mapName));
  useEffect(() => {
    if (!typed) setName(defaultRoomName(mode, roomLanguage, mapName));
  }, [typed, mode, roomLanguage, mapName]);
  const valid = isValidRoomName(name);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setAttempted(true);
    if (!valid) return;
    onCreate({
      name: name.trim(),
      mapId,
      mode,
      language: roomLanguage,
      maxParticipants,
      isPublic,
      mapDataRevision: index.mapDataRevision,
      taskDataRevision: index.taskDataRevision,
    });
  };

  return (
    <form className="room-form" onSubmit={submit} noValidate>
      <fieldset>
        <legend>
          {copy.roomPrivate} / {copy.roomPublic}
        </legend>
        <label>
          <input type="radio" name="room-visibility" checked={!isPublic} onChange={() => setIsPublic(false)} />
          {copy.roomPrivate}
        </label>
        <label>
          <input type="radio" name="room-visibility" checked={isPublic} onChange={() => setIsPublic(true)} />
          {copy.roomPublic}
        </label>
      </fieldset>
      <label>
        <span>{copy.roomName}</span>
        <input
          value={name}
          onChange={(event) => {
            setTyped(true);
            setName(event.target.value);
          }}
          // The submit button is disabled while the name is invalid, so the browser makes no submit of
          // Enter: it still counts as the attempt after which the rule shows.
          onKeyDown={(event) => {
            if (event.key === 'Enter' && !valid) setAttempted(true);
          }}
        />
      </label>
      {attempted && !valid && <p className="field-error">2～40文字</p>}
      <label>
        <span>{copy.mode}</span>
        <select value={mode} onChange={(event) => setMode(event.target.value as GameMode)}>
          {MODES.map((m) => (
            <option key={m} value={m}>
              {modeText(m, copy)}
            </option>
          ))}
        </select>
      </label>
      <label>
        <span>{copy.roomLanguage}</span>
        <select value={roomLanguage} onChange={(event) => setRoomLanguage(event.target.value as RoomLanguage)}>
          {languages.map((choice) => (
            <option key={choice} value={choice}>
              {languageName(choice)}
            </option>
          ))}
        </select>
      </label>
      <label>
        <span>{copy.maxParticipants}</span>
        <input
          type="number"
          min={2}
          max={20}
          value={maxParticipants}
          onChange={(event) =>
            setMaxParticipants(clampParticipants(event.target.value === '' ? Number.NaN : Number(event.target.value)))
          }
        />
      </label>
      <label>
        <span>{copy.currentMap}</span>
        <select value={mapId} onChange={(event) => setMapId(event.target.value)}>
          {index.mapManifests.map((map) => (
            <option key={map.id} value={map.id}>
              {map.displayName}
            </option>
          ))}
        </select>
      </label>
      <RoomErrorText error={error} />
      <button type="submit" className="primary-button" disabled={!valid}>
        {copy.roomCreate}
      </button>
      <p className="room-help">{copy.roomCreateHelp}</p>
    </form>
  );
}

function JoinForm({ copy, error, onJoin }: RoomDialogProps) {
  const [text, setText] = useState('');
  return (
    <form
      className="room-form"
      onSubmit={(event) => {
        event.preventDefault();
        if (text.trim() !== '') onJoin(text);
      }}
    >
      <label>
        <span>{copy.roomCode}</span>
        <input value={text} placeholder={copy.roomJoinHelp} onChange={(event) => setText(event.target.value)} />
      </label>
      <RoomErrorText error={error} />
      <button type="submit" className="primary-button" disabled={text.trim() === ''}>
        {copy.joinRoom}
      </button>
      <p className="room-help">{copy.roomJoinHelp}</p>
    </form>
  );
}
