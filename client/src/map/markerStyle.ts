// Colour, size and stacking of every marker kind.
import { defaultMarkerAppearance, type MarkerAppearance, type MarkerKind } from '../preferences/markerAppearance';
import type { ManualPin } from './mapTypes';

export type { MarkerAppearance, MarkerKind } from '../preferences/markerAppearance';

export const DEFAULT_OWNER_COLOR = '#9eae88';

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

/** A colour as "#" and six hex digits in lower case, or the fallback for anything else. */
export function safeHexColor(value: unknown, fallback: string): string {
  return typeof value === 'string' && HEX_COLOR.test(value) ? value.toLowerCase() : fallback;
}

export function isHexColor(value: unknown): value is string {
  return typeof value === 'string' && HEX_COLOR.test(value);
}

export const markerPriority = {
  selfPosition: 10000,
  pin: 8000,
  task: 6000,
  extract: 4000,
  transit: 4000,
  spawn: 2000,
} as const;

export const MARKER_RISE_OFFSET = 400;

const PIN_KINDS = new Set<string>(['pin', 'move', 'caution', 'enemy', 'search']);

export function pinKind(type: string): MarkerKind {
  return (PIN_KINDS.has(type) ? type : 'pin') as MarkerKind;
}

function entry(appearance: MarkerAppearance | undefined, kind: MarkerKind) {
  return appearance?.[kind] ?? defaultMarkerAppearance[kind];
}

export function markerScale(appearance: MarkerAppearance | undefined, kind: MarkerKind): number {
  const size = entry(appearance, kind)?.sizePercent;
  return typeof size === 'number' && Number.isFinite(size) && size > 0 ? size / 100 : 1;
}

export function markerColorFor(
  appearance: MarkerAppearance | undefined,
  kind: MarkerKind,
  ownerColor?: string | null,
  defaultColor: string = DEFAULT_OWNER_COLOR,
): string {
  if (kind === 'pin' || kind === 'self-position')
    return safeHexColor(ownerColor, safeHexColor(defaultColor, DEFAULT_OWNER_COLOR));
  const fallback = defaultMarkerAppearance[kind]?.color ?? safeHexColor(defaultColor, DEFAULT_OWNER_COLOR);
  return safeHexColor(entry(appearance, kind)?.color, fallback);
}

export function markerIconSize(
  kind: MarkerKind,
  appearance: MarkerAppearance | undefined,
): { size: [number, number]; anchor: [number, number] } {
  let base: [number, number];
  if (kind === 'self-position') base = [40, 48];
  else if (kind.startsWith('spawn-')) base = [32, 32];
  else if (kind.startsWith('extract-') || kind === 'transit') base = [38, 38];
  else if (kind === 'task') base = [36, 36];
  else base = [30, 30];
  const scale = markerScale(appearance, kind);
  const size: [number, number] = [base[0] * scale, base[1] * scale];
  return { size, anchor: [size[0] / 2, size[1] / 2] };
}

export function spawnColor(category: string, appearance?: MarkerAppearance): string {
  return markerColorFor(appearance, `spawn-${category}` as MarkerKind);
}

export function extractColor(category: string, appearance?: MarkerAppearance): string {
  return markerColorFor(appearance, `extract-${category}` as MarkerKind);
}

export function pinColor(
  pin: Pick<ManualPin, 'type' | 'ownerColor'>,
  appearance?: MarkerAppearance,
  ownColor?: string,
): string {
  const kind = pinKind(pin.type);
  return markerColorFor(appearance, kind, pin.ownerColor ?? ownColor);
}
