// Which shared positions a page takes from the Room: every number another member sends is
// checked here, before the state copy, the sounds, the selection or the map ever see it.
import { isPointInMapBox } from '../map/mapBox';
import type { RoomState, SelfPosition } from './types';

const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const within = (value: unknown, limit: number): boolean => isFiniteNumber(value) && Math.abs(value) <= limit;

/**
 * A position is usable when its ids and time are texts, its coordinate lies in the map box and its
 * direction is a unit vector's components with an angle of at most one turn either way.
 */
export function isUsableSelfPosition(value: unknown): value is SelfPosition {
  if (typeof value !== 'object' || value === null) return false;
  const { memberId, mapId, updatedAt, coordinate, direction } = value as Record<string, unknown>;
  if (typeof memberId !== 'string' || memberId === '' || typeof mapId !== 'string' || typeof updatedAt !== 'string')
    return false;
  if (!isPointInMapBox(coordinate)) return false;
  if (typeof direction !== 'object' || direction === null) return false;
  const { x, z, yawDegrees } = direction as Record<string, unknown>;
  return within(x, 1) && within(z, 1) && within(yawDegrees, 360);
}

/** The usable entries of a `selfPositions` value, whatever it is; the value itself when all are. */
export function usableSelfPositions(value: unknown): SelfPosition[] {
  if (!Array.isArray(value)) return [];
  return value.every(isUsableSelfPosition) ? value : value.filter(isUsableSelfPosition);
}

/** A state or patch from the server with its positions reduced to the usable ones. */
export function withUsableSelfPositions<T extends Partial<RoomState>>(changes: T): T {
  if (typeof changes !== 'object' || changes === null || !('selfPositions' in changes)) return changes;
  const usable = usableSelfPositions(changes.selfPositions);
  return usable === changes.selfPositions ? changes : { ...changes, selfPositions: usable };
}
