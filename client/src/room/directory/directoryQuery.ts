// The public Room directory query: defaults, reset, copy, the cache signature and its freshness.
import { languages } from '../../text/languageNames';
import type { GameMode, PublicRoomQuery, RoomLanguage } from '../types';

export const ALL_MODES: readonly GameMode[] = ['pvp-season', 'pve', 'pvp'];
export const ALL_LANGUAGES: readonly RoomLanguage[] = languages;
export const DIRECTORY_CACHE_MS = 30_000;
export const DIRECTORY_REFRESH_COOLDOWN_MS = 30_000;

export function defaultDirectoryQuery(mode: GameMode, language: RoomLanguage, mapId: string): PublicRoomQuery {
  return {
    q: '',
    modes: [mode],
    languages: [language],
    mapId,
    hideFull: false,
    preferredMode: mode,
    preferredLanguage: language,
    preferredMapId: mapId,
    scrollTop: 0,
  };
}

export const resetDirectoryQuery = (query: PublicRoomQuery): PublicRoomQuery =>
  defaultDirectoryQuery(query.preferredMode, query.preferredLanguage, query.preferredMapId);

export const copyDirectoryQuery = (query: PublicRoomQuery): PublicRoomQuery => ({
  ...query,
  modes: [...query.modes],
  languages: [...query.languages],
});

// Selecting every value is the same filter as selecting none, so both share one cache entry.
function normalizedSet<T extends string>(values: readonly T[], all: readonly T[]): T[] {
  const sorted = [...new Set(values)].sort();
  return all.every((value) => sorted.includes(value)) ? [] : sorted;
}

export function directoryQuerySignature(query: PublicRoomQuery): string {
  return JSON.stringify({
    q: query.q.trim().toLocaleLowerCase(),
    modes: normalizedSet(query.modes, ALL_MODES),
    languages: normalizedSet(query.languages, ALL_LANGUAGES),
    mapId: query.mapId,
    hideFull: query.hideFull,
    preferredMode: query.preferredMode,
    preferredLanguage: query.preferredLanguage,
  });
}

export const isDirectoryCacheFresh = (fetchedAt: number | undefined, now: number): boolean =>
  fetchedAt !== undefined && now - fetchedAt < DIRECTORY_CACHE_MS;

/** A search text of exactly one code point, blanks included, is too short to send. */
export const isTooShortSearch = (q: string): boolean => [...q].length === 1;

/** Toggles one value, treating an empty list as every value selected. */
export function toggleInSet<T extends string>(values: readonly T[], value: T, all: readonly T[]): T[] {
  const start = values.length === 0 ? [...all] : [...values];
  return start.includes(value)
    ? start.filter((item) => item !== value)
    : all.filter((item) => item === value || start.includes(item));
}
