// The find form of the Room dialog: the public Rooms for the committed query, cached per query
// for 30 seconds while the directory is open, with a cooled-down manual refresh.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import './directory.css';
import type { Copy } from '../../text/copy';
import type { DataIndex } from '../../data/types';
import { neutralizeBidi } from '../../text/displayText';
import { fetchPublicRooms } from '../protocol';
import { useCountdownSeconds } from '../../foundation/countdown';
import type { GameMode, PublicRoomQuery, PublicRoomSummary, RoomLanguage } from '../types';
import { modeText } from '../roomLabels';
import { languageName } from '../../text/languageNames';
import {
  ALL_LANGUAGES,
  ALL_MODES,
  DIRECTORY_REFRESH_COOLDOWN_MS,
  copyDirectoryQuery,
  directoryQuerySignature,
  isDirectoryCacheFresh,
  isTooShortSearch,
  resetDirectoryQuery,
  toggleInSet,
} from './directoryQuery';
import { pairFor } from '../../text/textPairs';
import { PublicDirectoryText } from './publicDirectoryText';

export interface PublicDirectoryProps {
  readonly copy: Copy;
  readonly language: RoomLanguage;
  readonly index: DataIndex;
  readonly state: PublicRoomQuery;
  readonly refreshVersion: number;
  readonly error: string;
  readonly onState: (query: PublicRoomQuery) => void;
  readonly onJoin: (roomId: string) => void;
  /** Tests and the stand-in server replace these. */
  readonly baseUrl?: string;
  readonly now?: () => number;
}

const searchLabel = (language: RoomLanguage) => pairFor(PublicDirectoryText, language).search;
const finalCheckText = (language: RoomLanguage) => pairFor(PublicDirectoryText, language).finalCheck;

const allSelected = <T extends string>(values: readonly T[], all: readonly T[]) =>
  values.length === 0 || all.every((value) => values.includes(value));

export function PublicDirectory(props: PublicDirectoryProps) {
  const { copy, language, state, refreshVersion, onState } = props;
  const now = props.now ?? Date.now;
  const [rooms, setRooms] = useState<readonly PublicRoomSummary[]>([]);
  const [loading, setLoading] = useState(true);
  const [fetchError, setFetchError] = useState('');
  const [form, setForm] = useState(() => copyDirectoryQuery(state));
  const [manualRefresh, setManualRefresh] = useState(0);
  const [cooldownUntil, setCooldownUntil] = useState(0);
  const secondsLeft = useCountdownSeconds(cooldownUntil, now);
  const cache = useRef({
    fetchedAt: new Map<string, number>(),
    rooms: new Map<string, readonly PublicRoomSummary[]>(),
    reuse: null as string | null,
  });
  const run = useRef(0);
  const listRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const signature = directoryQuerySignature(state);
  const latestState = useRef(state);
  latestState.current = state;

  useEffect(() => searchRef.current?.focus(), []);

  useEffect(() => {
    const c = cache.current;
    if (c.reuse === signature) {
      c.reuse = null;
      const cached = c.rooms.get(signature);
      if (cached !== undefined) setRooms(cached);
      setLoading(false);
      return;
    }
    const mine = ++run.current;
    c.fetchedAt.set(signature, now());
    setLoading(true);
    fetchPublicRooms(latestState.current, props.baseUrl).then(
      (response) => {
        if (mine !== run.current) return;
        setRooms(response.rooms);
        c.rooms.set(signature, response.rooms);
        setFetchError('');
        setLoading(false);
      },
      () => {
        if (mine !== run.current) return;
        setFetchError(copy.directoryError);
        setLoading(false);
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a fetch starts for a new query or a refresh only; a new text, clock or address waits for the next one
  }, [signature, refreshVersion, manualRefresh]);

  const cooling = secondsLeft > 0;

  useEffect(() => {
    if (!loading && listRef.current !== null) listRef.current.scrollTop = state.scrollTop;
  }, [loading, rooms, state.scrollTop]);

  const tooShort = isTooShortSearch(form.q);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (tooShort || loading) return;
    const committed = { ...copyDirectoryQuery(form), q: form.q.trim(), scrollTop: 0 };
    const s = directoryQuerySignature(committed);
    const c = cache.current;
    if (isDirectoryCacheFresh(c.fetchedAt.get(s), now())) c.reuse = s;
    else {
      c.fetchedAt.set(s, now());
      setManualRefresh((n) => n + 1);
    }
    onState(committed);
    if (c.reuse === s && s === signature) {
      c.reuse = null;
      const cached = c.rooms.get(s);
      if (cached !== undefined) setRooms(cached);
    }
  };
  const refresh = () => {
    if (loading || cooldownUntil > now()) return;
    setCooldownUntil(now() + DIRECTORY_REFRESH_COOLDOWN_MS);
    setManualRefresh((n) => n + 1);
  };
  const onScroll = () => {
    const list = listRef.current;
    if (list === null || loading) return;
    if (Math.abs(list.scrollTop - state.scrollTop) > 2)
      onState({ ...copyDirectoryQuery(state), scrollTop: list.scrollTop });
  };

  const status = tooShort ? copy.directorySearchHint : fetchError !== '' ? fetchError : props.error;
  const mapName = (mapId: string) => props.index.mapManifests.find((map) => map.id === mapId)?.displayName ?? mapId;
  const modesAll = allSelected(form.modes, ALL_MODES);
  const languagesAll = allSelected(form.languages, ALL_LANGUAGES);

  return (
    <form className="public-directory" onSubmit={submit}>
      <label className="directory-field">
        <span>{copy.directorySearch}</span>
        <input
          ref={searchRef}
          type="search"
          maxLength={80}
          placeholder={copy.directorySearchHint}
          value={form.q}
          onChange={(event) => setForm({ ...form, q: event.target.value })}
        />
      </label>
      <label className="directory-check">
        <input
          type="checkbox"
          checked={form.hideFull}
          onChange={(event) => setForm({ ...form, hideFull: event.target.checked })}
        />
        {copy.directoryHideFull}
      </label>
      <div className="directory-group" role="group" aria-label={copy.mode}>
        <button type="button" aria-pressed={modesAll} onClick={() => setForm({ ...form, modes: [] })}>
          {copy.allModes}
        </button>
        {ALL_MODES.map((mode: GameMode) => (
          <button
            key={mode}
            type="button"
            aria-pressed={modesAll || form.modes.includes(mode)}
            onClick={() => setForm({ ...form, modes: toggleInSet(form.modes, mode, ALL_MODES) })}
          >
            {modeText(mode, copy)}
          </button>
        ))}
      </div>
      <div className="directory-group" role="group" aria-label={copy.language}>
        <button type="button" aria-pressed={languagesAll} onClick={() => setForm({ ...form, languages: [] })}>
          {copy.allLanguages}
        </button>
        {ALL_LANGUAGES.map((lang) => (
          <button
            key={lang}
            type="button"
            aria-pressed={languagesAll || form.languages.includes(lang)}
            onClick={() => setForm({ ...form, languages: toggleInSet(form.languages, lang, ALL_LANGUAGES) })}
          >
            {languageName(lang)}
          </button>
        ))}
      </div>
      <label className="directory-field">
        <span>{copy.map}</span>
        <select value={form.mapId} onChange={(event) => setForm({ ...form, mapId: event.target.value })}>
          <option value="">{copy.allMaps}</option>
          {props.index.mapManifests.map((map) => (
            <option key={map.id} value={map.id}>
              {map.displayName}
            </option>
          ))}
        </select>
      </label>
      <div className="directory-actions">
        <button type="submit" className="primary-button" disabled={loading || tooShort}>
          {searchLabel(language)}
        </button>
        <button type="button" disabled={loading || cooling} onClick={refresh}>
          {cooling ? `${copy.refresh} (${secondsLeft})` : copy.refresh}
        </button>
        <button type="button" onClick={() => setForm(resetDirectoryQuery(state))}>
          {copy.reset}
        </button>
      </div>
      {status !== '' && (
        <p className="room-error" role="alert">
          {status}
        </p>
      )}
      <div className="directory-list" ref={listRef} aria-busy={loading} onScroll={onScroll}>
        {rooms.length === 0 ? (
          <p>{loading ? copy.directoryLoading : copy.directoryEmpty}</p>
        ) : (
          <table>
            <thead>
              <tr>
                <th>{copy.roomName}</th>
                <th>{copy.memberCount}</th>
                <th>{copy.leader}</th>
                <th>{copy.map}</th>
                <th>{copy.mode}</th>
                <th>{copy.language}</th>
                <th>
                  <span className="sr-only">{copy.joinable}</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {rooms.map((room) => (
                <tr key={room.roomId} className={room.joinable ? '' : 'directory-full'}>
                  <td>{neutralizeBidi(room.name)}</td>
                  <td>{`${room.memberCount} / ${room.maxParticipants}`}</td>
                  <td>{neutralizeBidi(room.leaderDisplayName)}</td>
                  <td>{mapName(room.mapId)}</td>
                  <td>{modeText(room.mode, copy)}</td>
                  <td>{languageName(room.language)}</td>
                  <td>
                    <button
                      type="button"
                      disabled={loading || !room.joinable}
                      onClick={() => props.onJoin(room.roomId)}
                    >
                      {room.joinable ? copy.joinable : copy.full}
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
      <p className="directory-note">{finalCheckText(language)}</p>
    </form>
  );
}
