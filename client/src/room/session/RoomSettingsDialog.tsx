// Room settings: the invite block, the settings form (read-only for members) and the block list.
import { useState } from 'react';
import { useCountdownSeconds } from '../../foundation/countdown';
import type { Copy } from '../../text/copy';
import { neutralizeBidi } from '../../text/displayText';
import type { DataIndex } from '../../data/types';
import type { BlockedMember, RoomLanguage, RoomSettingsUpdate, RoomState } from '../types';
import { formatClockTime } from '../chat/chatText';
import { RoomModal } from './RoomModal';
import { modeText } from '../roomLabels';
import { languageName, languages } from '../../text/languageNames';
import { clampParticipants, isValidRoomName } from './roomSessionText';
import { RoomSettingsText } from './roomSettingsText';
import type { Language } from '../../preferences/preferences';

export interface RoomSettingsDialogProps {
  readonly copy: Copy;
  readonly state: RoomState;
  readonly index: DataIndex;
  readonly uiLanguage: Language;
  readonly memberId: string | null;
  readonly inviteUrl: string;
  readonly blockedMembers: readonly BlockedMember[];
  readonly inviteReissueCooldownUntil: number;
  readonly inviteReissuePending: boolean;
  readonly onCopy: (text: string) => Promise<boolean>;
  readonly error: string;
  readonly onClose: () => void;
  readonly onSave: (settings: Required<RoomSettingsUpdate>) => void;
  readonly onReissue: () => void;
  readonly onShareX: () => void;
  readonly onUnblock: (blockId: string) => void;
  /** Asks for consent; the window's confirm in the app. */
  readonly confirm?: (text: string) => boolean;
}

function CopyButton({
  label,
  copiedLabel,
  text,
  onCopy,
}: {
  label: string;
  copiedLabel: string;
  text: string;
  onCopy: (text: string) => Promise<boolean>;
}) {
  const [copied, setCopied] = useState(false);
  // Held as aria-disabled, not disabled: disabling the focused button would blur it at once.
  return (
    <button
      type="button"
      disabled={text === ''}
      aria-disabled={copied || undefined}
      onClick={() => {
        if (!copied) void onCopy(text).then((ok) => setCopied(ok));
      }}
      onPointerLeave={() => setCopied(false)}
      onBlur={() => setCopied(false)}
    >
      {copied ? copiedLabel : label}
    </button>
  );
}

export function RoomSettingsDialog(props: RoomSettingsDialogProps) {
  const { copy, state, uiLanguage } = props;
  const meta = state.metadata;
  const isLeader = state.members.find((m) => m.memberId === props.memberId)?.isLeader === true;
  // The form starts from the state at opening; later states leave it alone.
  const [form, setForm] = useState(() => ({
    isPublic: meta.isPublic,
    name: meta.name,
    language: meta.language,
    maxParticipants: meta.maxParticipants,
    mapId: meta.mapId,
  }));
  const secondsLeft = useCountdownSeconds(props.inviteReissueCooldownUntil);
  const valid = isValidRoomName(form.name);
  const confirm = props.confirm ?? ((text: string) => window.confirm(text));
  const text = RoomSettingsText[uiLanguage];
  const reissueLabel = props.inviteReissuePending
    ? text.reissuing
    : secondsLeft > 0
      ? `${copy.inviteReissue} (${secondsLeft})`
      : copy.inviteReissue;

  return (
    <RoomModal
      title={copy.settings}
      label={`${copy.settings} ${neutralizeBidi(meta.name)}`}
      closeLabel={copy.close}
      onClose={props.onClose}
    >
      <section className="room-invite">
        <div>
          <span>{copy.roomCode}</span> <code className="room-invite-code">{meta.inviteCode}</code>
          <CopyButton label={copy.copyCode} copiedLabel={copy.copied} text={meta.inviteCode} onCopy={props.onCopy} />
        </div>
        <label>
          <span>{copy.inviteUrl}</span>
          <input readOnly value={props.inviteUrl} placeholder={text.inviteUrlMissing} />
        </label>
        <CopyButton label={copy.copyUrl} copiedLabel={copy.copied} text={props.inviteUrl} onCopy={props.onCopy} />
        <button type="button" disabled={props.inviteUrl === ''} onClick={props.onShareX}>
          {copy.shareX}
        </button>
        {isLeader && (
          <>
            <button type="button" disabled={props.inviteReissuePending || secondsLeft > 0} onClick={props.onReissue}>
              {reissueLabel}
            </button>
            <p className="room-help">{copy.inviteReissueHelp}</p>
          </>
        )}
      </section>
      <form
        className="room-form"
        onSubmit={(event) => {
          event.preventDefault();
          if (!isLeader || !valid) return;
          if (form.mapId !== meta.mapId && !confirm(copy.roomMapChangeConfirm)) return;
          props.onSave({ ...form, name: form.name.trim() });
        }}
      >
        <fieldset disabled={!isLeader}>
          <legend>{copy.visibility}</legend>
          <label>
            <input
              type="radio"
              name="room-settings-visibility"
              checked={!form.isPublic}
              onChange={() => setForm({ ...form, isPublic: false })}
            />
            {copy.roomPrivate}
          </label>
          <label>
            <input
              type="radio"
              name="room-settings-visibility"
              checked={form.isPublic}
              onChange={() => setForm({ ...form, isPublic: true })}
            />
            {copy.roomPublic}
          </label>
        </fieldset>
        <label>
          <span>{copy.roomName}</span>
          {/* Members read the name as shown; the leader edits it as stored. */}
          <input
            disabled={!isLeader}
            value={isLeader ? form.name : neutralizeBidi(form.name)}
            onChange={(event) => setForm({ ...form, name: event.target.value })}
          />
        </label>
        <div className="room-readonly">
          <span>{copy.mode}</span> <span>{modeText(meta.mode, copy)}</span>{' '}
          <span className="room-fixed">{copy.roomModeFixed}</span>
        </div>
        <label>
          <span>{copy.roomLanguage}</span>
          <select
            disabled={!isLeader}
            value={form.language}
            onChange={(event) => setForm({ ...form, language: event.target.value as RoomLanguage })}
          >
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
            disabled={!isLeader}
            value={form.maxParticipants}
            onChange={(event) =>
              setForm({
                ...form,
                maxParticipants: clampParticipants(event.target.value === '' ? Number.NaN : Number(event.target.value)),
              })
            }
          />
        </label>
        <label>
          <span>{copy.currentMap}</span>
          <select
            disabled={!isLeader}
            value={form.mapId}
            onChange={(event) => setForm({ ...form, mapId: event.target.value })}
          >
            {props.index.mapManifests.map((map) => (
              <option key={map.id} value={map.id}>
                {map.displayName}
              </option>
            ))}
          </select>
        </label>
        {!isLeader && <p className="room-help">{copy.roomReadOnly}</p>}
        {props.error !== '' && (
          <p className="room-error" role="alert">
            {props.error}
          </p>
        )}
        {isLeader && (
          <button type="submit" className="primary-button" disabled={!valid}>
            {copy.save}
          </button>
        )}
      </form>
      {isLeader && (
        <section className="room-blocklist">
          <h3>{copy.blockedMembers}</h3>
          {props.blockedMembers.length === 0 ? (
            <p>{copy.noBlockedMembers}</p>
          ) : (
            <ul>
              {props.blockedMembers.map((blocked) => (
                <li key={blocked.blockId}>
                  <span>{neutralizeBidi(blocked.displayName)}</span>{' '}
                  <span>{formatClockTime(blocked.kickedAt, uiLanguage)}</span>
                  <button type="button" onClick={() => props.onUnblock(blocked.blockId)}>
                    {copy.unblock}
                  </button>
                </li>
              ))}
            </ul>
          )}
          <p className="room-help">{copy.bestEffortBlock}</p>
        </section>
      )}
    </RoomModal>
  );
}
