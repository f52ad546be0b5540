// The client's copy of a Room: merging states and patches, member names, and the pins and
// strokes in force (the held state's with the own ones not yet confirmed).
import { neutralizeBidi } from '../text/displayText';
import type { ManualPin, Stroke } from '../map/mapTypes';
import { roomStateKeys, type RoomMember, type RoomState } from './types';

/** Replaces each top-level key whose value really changed; returns `held` itself when none did. */
export function mergeRoomStatePatch(held: RoomState, changes: Partial<RoomState>): RoomState {
  let next: RoomState | null = null;
  for (const key of roomStateKeys) {
    const value = changes[key];
    if (value === undefined) continue;
    const current = held[key];
    if (value === current || JSON.stringify(value) === JSON.stringify(current)) continue;
    next ??= { ...held };
    (next as unknown as Record<string, unknown>)[key] = value;
  }
  return next ?? held;
}

/**
 * Member id to the name shown; repeated names get "（n）" in member order. Names count as
 * repeated when they look the same once hidden controls are dropped, so "\u202EAnn" cannot pass
 * for a second "Ann".
 */
export function memberDisplayNames(members: readonly RoomMember[]): Map<string, string> {
  const seen = new Map<string, number>();
  const names = new Map<string, string>();
  for (const member of members) {
    const looks = neutralizeBidi(member.displayName);
    const count = seen.get(looks) ?? 0;
    seen.set(looks, count + 1);
    names.set(member.memberId, count === 0 ? member.displayName : `${member.displayName}（${count}）`);
  }
  return names;
}

export interface OwnerFallback {
  /** Shown when the owner is not a member ("参加者" / "Member"). */
  memberLabel: string;
  ownColor: string;
}

function decorate<T extends ManualPin | Stroke>(
  object: T,
  members: readonly RoomMember[],
  names: Map<string, string>,
  fallback: OwnerFallback,
): T {
  const owner = members.find((member) => member.memberId === object.ownerMemberId);
  return {
    ...object,
    ownerDisplayName: owner ? (names.get(owner.memberId) ?? owner.displayName) : fallback.memberLabel,
    ownerColor: owner ? owner.color : fallback.ownColor,
  };
}

/** Pins shown in a Room: the state's, with owner names and colours, then pending ones it lacks. */
export function roomPinsInForce(state: RoomState, pending: readonly ManualPin[], fallback: OwnerFallback): ManualPin[] {
  const names = memberDisplayNames(state.members);
  const held = new Set(state.manualPins.map((pin) => pin.pinId));
  return [
    ...state.manualPins.map((pin) => decorate(pin, state.members, names, fallback)),
    ...pending.filter((pin) => !held.has(pin.pinId)),
  ];
}

export function roomStrokesInForce(state: RoomState, pending: readonly Stroke[], fallback: OwnerFallback): Stroke[] {
  const names = memberDisplayNames(state.members);
  const held = new Set(state.strokes.map((stroke) => stroke.strokeId));
  return [
    ...state.strokes.map((stroke) => decorate(stroke, state.members, names, fallback)),
    ...pending.filter((stroke) => !held.has(stroke.strokeId)),
  ];
}
