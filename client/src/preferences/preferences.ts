// Every user setting, stored as one JSON record. Stored values are never trusted: each field is
// repaired on its own on every read and write, so a damaged or older record never stops the app.
import type { GameMode } from '../data/types';
import { newClientId } from '../foundation/identifiers';
import { normalizeMarkerAppearance, type MarkerAppearance } from './markerAppearance';
import { normalizeMemoMessages, type ChatMessage } from './memoMessages';
import { clampNumber, isFiniteNumber, roundToStep } from '../foundation/numbers';
import { localStorageOrNull, type StorageLike } from './storage';

export const preferencesStorageKey = 'halvane.local-preferences.v2';

export const gameModes = ['pvp-season', 'pve', 'pvp'] as const;
export type { GameMode };
export type Language = 'ja' | 'en';
export type QuickMessageSound = 'none' | 'normal' | 'warning';
export const soundPinTypes = ['pin', 'move', 'caution', 'enemy', 'search'] as const;
export type SoundPinType = (typeof soundPinTypes)[number];
export type SoundByType = Readonly<Record<SoundPinType, boolean>>;

export const currentTermsVersion = '2026-09-06.2';
export const defaultDisplayName = 'Operator';
export const defaultUserColor = '#9eae88';
const defaultQuickMessages: readonly string[] = Object.freeze(['了解', '待て', '注意', '集合', '', '', '', '', '', '']);
export const legacyDefaultQuickMessages: readonly string[] = Object.freeze([
  '了解',
  '待て',
  '注意',
  '集合',
  '先行',
  '後退',
  '回収',
  '敵',
  '安全',
  '？',
]);
export const quickMessageSlots = 10;

/** Font size and maximum length per label kind; read by the map view. */
export interface LabelSettings {
  readonly selfPositionLabelFont: number;
  readonly selfPositionLabelMaxLength: number;
  readonly pinLabelFont: number;
  readonly pinLabelMaxLength: number;
  readonly extractLabelFont: number;
  readonly extractLabelMaxLength: number;
  readonly taskLabelFont: number;
  readonly taskLabelMaxLength: number;
}

export interface LocalPreferences extends LabelSettings {
  readonly clientId: string;
  readonly modePreferenceVersion: 1;
  readonly displayName: string;
  readonly color: string;
  readonly language: Language;
  readonly defaultMode: GameMode;
  readonly seEnabled: boolean;
  readonly seVolume: number;
  readonly seByType: SoundByType;
  readonly quickMessageSounds: readonly QuickMessageSound[];
  readonly muteQuickMessageSounds: boolean;
  readonly selectedMapId: string;
  readonly memo: string;
  readonly memoMessages: readonly ChatMessage[];
  readonly screenshotFolder: string;
  readonly logsFolder: string;
  readonly shareSelfPosition: boolean;
  readonly termsAccepted: boolean;
  readonly termsVersion: string;
  readonly setupCompleted: boolean;
  readonly showPinOwner: boolean;
  readonly showPinTime: boolean;
  readonly markerAppearance: MarkerAppearance;
  readonly uiTextSizePercent: number;
  readonly defaultMapAerialPercent: number;
  readonly centerSelfPositionOnCapture: boolean;
  readonly autoSelectRemoteSelfPosition: boolean;
  readonly quickMessages: readonly string[];
}

type Stored = Record<string, unknown>;

function isRecord(value: unknown): value is Stored {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const trueUnlessFalse = (value: unknown): boolean => value !== false;
const trueOnlyIfTrue = (value: unknown): boolean => value === true;
const textOr = (value: unknown, fallback: string): string => (typeof value === 'string' ? value : fallback);
const clampedOr = (value: unknown, min: number, max: number, fallback: number): number =>
  isFiniteNumber(value) ? clampNumber(value, min, max) : fallback;

export function normalizeLanguage(value: unknown): Language {
  return value === 'en' ? 'en' : 'ja';
}

export function normalizeMode(value: unknown): GameMode {
  return (gameModes as readonly unknown[]).includes(value) ? (value as GameMode) : 'pvp-season';
}

export function normalizeColor(value: unknown): string {
  return typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value) ? value : defaultUserColor;
}

export function normalizeSoundByType(value: unknown): SoundByType {
  const source = isRecord(value) ? value : {};
  return {
    pin: trueUnlessFalse(source.pin),
    move: trueUnlessFalse(source.move),
    caution: trueUnlessFalse(source.caution),
    enemy: trueUnlessFalse(source.enemy),
    search: trueUnlessFalse(source.search),
  };
}

function normalizeQuickMessageSounds(value: unknown): QuickMessageSound[] {
  const source = Array.isArray(value) ? value : [];
  return Array.from({ length: quickMessageSlots }, (_, slot) => {
    const entry: unknown = source[slot];
    return entry === 'normal' || entry === 'warning' ? entry : 'none';
  });
}

export function isLegacyQuickMessages(messages: readonly string[]): boolean {
  return (
    messages.length === legacyDefaultQuickMessages.length &&
    messages.every((message, slot) => message === legacyDefaultQuickMessages[slot])
  );
}

function normalizeQuickMessages(value: unknown): string[] {
  if (!Array.isArray(value)) return [...defaultQuickMessages];
  const texts = value.filter((entry): entry is string => typeof entry === 'string').slice(0, quickMessageSlots);
  return isLegacyQuickMessages(texts) ? [...defaultQuickMessages] : texts;
}

function normalizeClientId(value: unknown): string {
  return typeof value === 'string' && value.length > 0 ? value.slice(0, 128) : newClientId();
}

function buildPreferences(stored: Stored): LocalPreferences {
  const termsCurrent = stored.termsVersion === currentTermsVersion;
  const memo = textOr(stored.memo, '');
  // Key order here is the order of the written JSON.
  return {
    clientId: normalizeClientId(stored.clientId),
    modePreferenceVersion: 1,
    displayName: typeof stored.displayName === 'string' ? stored.displayName.slice(0, 20) : defaultDisplayName,
    color: normalizeColor(stored.color),
    language: normalizeLanguage(stored.language),
    defaultMode: normalizeMode(stored.defaultMode),
    seEnabled: trueUnlessFalse(stored.seEnabled),
    seVolume: clampedOr(stored.seVolume, 0, 1, 0.4),
    seByType: normalizeSoundByType(stored.seByType),
    quickMessageSounds: normalizeQuickMessageSounds(stored.quickMessageSounds),
    muteQuickMessageSounds: trueOnlyIfTrue(stored.muteQuickMessageSounds),
    selectedMapId: textOr(stored.selectedMapId, 'woods'),
    memo,
    memoMessages: normalizeMemoMessages(stored.memoMessages, memo, textOr(stored.displayName, defaultDisplayName)),
    screenshotFolder: textOr(stored.screenshotFolder, ''),
    logsFolder: textOr(stored.logsFolder, ''),
    shareSelfPosition: trueUnlessFalse(stored.shareSelfPosition),
    termsAccepted: stored.termsAccepted === true && termsCurrent,
    termsVersion: textOr(stored.termsVersion, ''),
    setupCompleted: stored.setupCompleted === true && stored.termsAccepted === true && termsCurrent,
    showPinOwner: trueUnlessFalse(stored.showPinOwner),
    showPinTime: trueUnlessFalse(stored.showPinTime),
    markerAppearance: normalizeMarkerAppearance(stored.markerAppearance),
    uiTextSizePercent: isFiniteNumber(stored.uiTextSizePercent)
      ? roundToStep(stored.uiTextSizePercent, 10, 50, 200)
      : 100,
    defaultMapAerialPercent: isFiniteNumber(stored.defaultMapAerialPercent)
      ? roundToStep(stored.defaultMapAerialPercent, 10, 0, 100)
      : 0,
    centerSelfPositionOnCapture: trueUnlessFalse(stored.centerSelfPositionOnCapture),
    autoSelectRemoteSelfPosition: trueUnlessFalse(stored.autoSelectRemoteSelfPosition),
    selfPositionLabelFont: clampedOr(stored.selfPositionLabelFont, 8, 24, 8),
    selfPositionLabelMaxLength: clampedOr(stored.selfPositionLabelMaxLength, 8, 80, 8),
    pinLabelFont: clampedOr(stored.pinLabelFont, 8, 24, 8),
    pinLabelMaxLength: clampedOr(stored.pinLabelMaxLength, 8, 80, 8),
    extractLabelFont: clampedOr(stored.extractLabelFont, 8, 24, 8),
    extractLabelMaxLength: clampedOr(stored.extractLabelMaxLength, 8, 80, 8),
    taskLabelFont: clampedOr(stored.taskLabelFont, 8, 24, 8),
    taskLabelMaxLength: clampedOr(stored.taskLabelMaxLength, 8, 80, 8),
    quickMessages: normalizeQuickMessages(stored.quickMessages),
  };
}

function deepFreeze<T>(value: T): T {
  if (typeof value === 'object' && value !== null && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const inner of Object.values(value as object)) deepFreeze(inner);
  }
  return value;
}

function defaultsWithClientId(clientId: string): LocalPreferences {
  return buildPreferences({ clientId });
}

/** All defaults, with the client identifier made when the page started. */
export const defaultPreferences: LocalPreferences = deepFreeze(defaultsWithClientId(newClientId()));

/** Any value to a full record; a value that is not a record gives `defaultPreferences` itself. */
export function normalizePreferences(value: unknown): LocalPreferences {
  return isRecord(value) ? buildPreferences(value) : defaultPreferences;
}

export function savePreferences(preferences: unknown, storage: StorageLike | null = localStorageOrNull()): void {
  if (storage === null) return;
  try {
    storage.setItem(preferencesStorageKey, JSON.stringify(normalizePreferences(preferences)));
  } catch {
    // a full or refusing storage keeps the in-memory record in force
  }
}

/**
 * Reads the stored record once at start. A record that is missing, not an object, from before
 * the mode-preference version, or whose client identifier had to be replaced is written back
 * at once, so the device keeps one identity across reloads.
 */
export function loadPreferences(storage: StorageLike | null = localStorageOrNull()): LocalPreferences {
  if (storage === null) return defaultPreferences;
  try {
    const text = storage.getItem(preferencesStorageKey);
    if (text === null) {
      const fresh = defaultsWithClientId(newClientId());
      savePreferences(fresh, storage);
      return fresh;
    }
    const parsed: unknown = JSON.parse(text);
    const result = normalizePreferences(parsed);
    const needsWrite =
      !isRecord(parsed) ||
      typeof parsed.clientId !== 'string' ||
      parsed.clientId !== result.clientId ||
      parsed.modePreferenceVersion !== 1;
    if (needsWrite) savePreferences(result, storage);
    return result;
  } catch {
    return defaultPreferences;
  }
}

// eslint-disable-next-line no-control-regex -- the pattern is there to find control characters
const nameControlCharacter = /[\u0000-\u001f\u007f]/;

/** The rule dialogs apply before saving a name; the store itself keeps any text. */
export function isValidDisplayName(name: string): boolean {
  const trimmed = name.trim();
  return trimmed.length >= 2 && trimmed.length <= 20 && !nameControlCharacter.test(trimmed);
}
