// Which own screenshot position may go to the Room, when it is sent again, and which other
// member's move to pick. Pure rules; the root keeps the keys between renders.
import type { MapCoordinate } from '../../data/types';
import type { SelfPositionDirection } from '../../map/mapTypes';
import type { SelfPosition, SelfPositionPayload } from '../types';

export interface ScreenshotPositionLike {
  readonly eventKey: string;
  readonly mapId: string;
  readonly coordinate: MapCoordinate;
  readonly direction: SelfPositionDirection;
  readonly updatedAt: string;
}

export interface SelfPositionShareDecision {
  readonly attemptKey: string;
  readonly payload: SelfPositionPayload;
}

export function isCapturedAfterBaseline(
  position: ScreenshotPositionLike,
  roomMapId: string | null,
  baseline: string | null,
): boolean {
  return (
    roomMapId !== null &&
    roomMapId !== '' &&
    roomMapId === position.mapId &&
    baseline !== null &&
    baseline !== '' &&
    position.eventKey !== '' &&
    position.eventKey !== baseline
  );
}

export const canShareSelfPosition = (
  position: ScreenshotPositionLike,
  roomMapId: string | null,
  sharingEnabled: boolean,
  baseline: string | null,
): boolean => sharingEnabled && isCapturedAfterBaseline(position, roomMapId, baseline);

export function sameSelfPosition(
  authoritative: SelfPosition | null | undefined,
  position: ScreenshotPositionLike,
): boolean {
  if (!authoritative) return false;
  const a = authoritative.coordinate;
  const b = position.coordinate;
  return (
    authoritative.mapId === position.mapId &&
    authoritative.updatedAt === position.updatedAt &&
    a.x === b.x &&
    a.y === b.y &&
    a.z === b.z &&
    a.floorId === b.floorId &&
    authoritative.direction.x === position.direction.x &&
    authoritative.direction.z === position.direction.z &&
    authoritative.direction.yawDegrees === position.direction.yawDegrees
  );
}

export const selfPositionAttemptKey = (roomId: string, position: ScreenshotPositionLike): string =>
  `${roomId}:${position.eventKey}:${position.updatedAt}`;

export function selfPositionSignatures(positions: readonly SelfPosition[]): Map<string, string> {
  const signatures = new Map<string, string>();
  for (const p of positions) {
    signatures.set(
      p.memberId,
      [p.mapId, p.updatedAt, p.coordinate.x, p.coordinate.y, p.coordinate.z ?? '', p.direction.yawDegrees].join(':'),
    );
  }
  return signatures;
}

export interface SelfPositionShareInput {
  readonly roomId: string;
  readonly roomMapId: string;
  readonly connectionStatus: string;
  readonly sharingEnabled: boolean;
  readonly captureBaselineKey: string | null;
  readonly capturedEventKey: string | null;
  readonly position: ScreenshotPositionLike | null | undefined;
  readonly authoritative: SelfPosition | null | undefined;
  readonly attemptedKey: string | null;
}

export function decideSelfPositionShare(input: SelfPositionShareInput): SelfPositionShareDecision | null {
  const { position } = input;
  if (input.connectionStatus !== 'connected' || !position) return null;
  if (position.eventKey !== input.capturedEventKey) return null;
  if (!canShareSelfPosition(position, input.roomMapId, input.sharingEnabled, input.captureBaselineKey)) return null;
  if (sameSelfPosition(input.authoritative, position)) return null;
  const attemptKey = selfPositionAttemptKey(input.roomId, position);
  if (attemptKey === input.attemptedKey) return null;
  const { mapId, coordinate, direction, updatedAt } = position;
  return { attemptKey, payload: { mapId, coordinate, direction, updatedAt } };
}

/** The latest moved position of another member; among equal times the first in state order. */
export function pickChangedRemoteSelfPosition(
  previousSignatures: ReadonlyMap<string, string>,
  positions: readonly SelfPosition[],
  ownMemberId: string | null,
  enabled: boolean,
): SelfPosition | null {
  if (!enabled) return null;
  const current = selfPositionSignatures(positions);
  let best: SelfPosition | null = null;
  let bestTime = Number.NEGATIVE_INFINITY;
  for (const position of positions) {
    if (position.memberId === ownMemberId) continue;
    if (previousSignatures.get(position.memberId) === current.get(position.memberId)) continue;
    const time = Date.parse(position.updatedAt);
    const comparable = Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
    if (best === null || comparable > bestTime) {
      best = position;
      bestTime = comparable;
    }
  }
  return best;
}
