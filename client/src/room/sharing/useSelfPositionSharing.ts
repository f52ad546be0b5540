// The own position in a Room: which capture may be shared, sending it once per screenshot,
// withdrawing it when sharing is off or the map changes; and other members' moves (arrival
// times, the sound, the optional auto-select). Only screenshots recognised after the join, or
// after the last map change, on the Room's map are ever shared.
import { useEffect, useRef, useState } from 'react';
import type { SelectionTarget } from '../../map/mapTypes';
import type { RoomClient, RoomConnectionStatus } from '../roomClient';
import type { RoomState } from '../types';
import {
  decideSelfPositionShare,
  isCapturedAfterBaseline,
  pickChangedRemoteSelfPosition,
  selfPositionSignatures,
  type ScreenshotPositionLike,
} from './selfPositionSharing';

export interface SelfPositionSharingInput {
  readonly client: { readonly current: RoomClient | null };
  readonly roomState: RoomState | null;
  readonly memberId: string | null;
  readonly status: RoomConnectionStatus;
  /** The newest own screenshot position and the stored key of the newest recognised screenshot. */
  readonly lastSelfPosition: unknown;
  readonly screenshotBaselineKey: string;
  readonly sharingEnabled: boolean;
  readonly autoSelectRemote: boolean;
  readonly selectRemote: (selection: SelectionTarget) => void;
  readonly onRemoteMove: () => void;
  readonly now?: () => number;
}

export interface SelfPositionSharing {
  /** Event key of the last own position captured for this Room, or null. */
  readonly capturedEventKey: string | null;
  /** Member id to the time of that member's last shown move. */
  readonly arrivalTimes: Readonly<Record<string, number>>;
}

const NO_TIMES: Readonly<Record<string, number>> = Object.freeze({});

function asPosition(value: unknown): ScreenshotPositionLike | null {
  if (typeof value !== 'object' || value === null) return null;
  const p = value as Partial<ScreenshotPositionLike>;
  if (
    typeof p.mapId !== 'string' ||
    typeof p.updatedAt !== 'string' ||
    typeof p.coordinate !== 'object' ||
    p.coordinate === null
  )
    return null;
  if (typeof p.direction !== 'object' || p.direction === null) return null;
  return { ...p, eventKey: typeof p.eventKey === 'string' ? p.eventKey : '' } as ScreenshotPositionLike;
}

export function useSelfPositionSharing(input: SelfPositionSharingInput): SelfPositionSharing {
  const latest = useRef(input);
  latest.current = input;
  const { roomState, memberId, status, lastSelfPosition, screenshotBaselineKey, sharingEnabled, client } = input;
  const roomId = roomState?.metadata.roomId ?? null;
  const roomMapId = roomState?.metadata.mapId ?? null;
  const joined = roomState !== null && memberId !== null;

  const baseline = useRef<string | null>(null);
  // The stored position at the moment the baseline was taken; only a later one can be captured.
  const positionAtBaseline = useRef<unknown>(undefined);
  const lastAttempt = useRef<string | null>(null);
  const signatures = useRef<{ readonly mapId: string; readonly byMember: Map<string, string> } | null>(null);
  const lastMapId = useRef<string | null>(null);
  const [capturedEventKey, setCaptured] = useState<string | null>(null);
  const [arrivalTimes, setArrivalTimes] = useState<Readonly<Record<string, number>>>(NO_TIMES);

  const takeBaseline = (key: string) => {
    baseline.current = key;
    positionAtBaseline.current = latest.current.lastSelfPosition;
  };

  // A new session (or none) starts with nothing captured; the join takes the baseline.
  const sessionKey = joined ? `${roomId}\n${memberId}` : null;
  useEffect(() => {
    lastAttempt.current = null;
    signatures.current = null;
    lastMapId.current = null;
    setCaptured(null);
    setArrivalTimes(NO_TIMES);
    if (sessionKey === null) {
      baseline.current = null;
      positionAtBaseline.current = undefined;
      return;
    }
    if (baseline.current === null) takeBaseline(latest.current.screenshotBaselineKey);
  }, [sessionKey]);

  // A user without a stored baseline gets the first one a scan reports in the Room.
  useEffect(() => {
    if (joined && baseline.current === '' && screenshotBaselineKey !== '') takeBaseline(screenshotBaselineKey);
  }, [joined, screenshotBaselineKey]);

  // A newer screenshot on the Room's map is captured.
  useEffect(() => {
    if (!joined || lastSelfPosition === positionAtBaseline.current) return;
    const position = asPosition(lastSelfPosition);
    if (position && isCapturedAfterBaseline(position, roomMapId, baseline.current)) setCaptured(position.eventKey);
  }, [joined, lastSelfPosition, roomMapId]);

  // A Room map change starts over from the screenshots of that moment and withdraws the position.
  useEffect(() => {
    if (!joined || roomMapId === null) return;
    const previous = lastMapId.current;
    lastMapId.current = roomMapId;
    if (previous === null || previous === roomMapId) return;
    takeBaseline(latest.current.screenshotBaselineKey);
    setCaptured(null);
    setArrivalTimes(NO_TIMES);
    client.current?.clearSelfPosition();
  }, [joined, roomMapId, client]);

  // Reconnecting forgets the last attempt, so the position goes again unless the Room holds it.
  useEffect(() => {
    if (status === 'reconnecting') lastAttempt.current = null;
  }, [status]);

  // Sharing switched off (or joining with it off) withdraws the position once.
  useEffect(() => {
    if (sharingEnabled) return;
    lastAttempt.current = null;
    if (joined) client.current?.clearSelfPosition();
  }, [sharingEnabled, joined, roomId, memberId, client]);

  // Sending: once per screenshot, re-evaluated on every change of its inputs.
  useEffect(() => {
    if (roomState === null || memberId === null) return;
    const decision = decideSelfPositionShare({
      roomId: roomState.metadata.roomId,
      roomMapId: roomState.metadata.mapId,
      connectionStatus: status,
      sharingEnabled,
      captureBaselineKey: baseline.current,
      capturedEventKey,
      position: asPosition(lastSelfPosition),
      authoritative: roomState.selfPositions.find((p) => p.memberId === memberId) ?? null,
      attemptedKey: lastAttempt.current,
    });
    if (decision === null) return;
    lastAttempt.current = decision.attemptKey;
    if (client.current?.updateSelfPosition(decision.payload) !== true) lastAttempt.current = null;
  }, [roomState, memberId, status, lastSelfPosition, sharingEnabled, capturedEventKey, client]);

  // Other members' moves: arrival times and one sound; the latest may become the selection.
  useEffect(() => {
    if (roomState === null) return;
    const mapId = roomState.metadata.mapId;
    const current = selfPositionSignatures(roomState.selfPositions);
    const before = signatures.current;
    signatures.current = { mapId, byMember: current };
    // The first state and a map change show positions without counting them as moves.
    if (before === null || before.mapId !== mapId || memberId === null) return;
    const previous = before.byMember;
    const moved = roomState.selfPositions.filter(
      (p) => p.memberId !== memberId && p.mapId === mapId && previous.get(p.memberId) !== current.get(p.memberId),
    );
    if (moved.length === 0) return;
    const at = latest.current.now?.() ?? Date.now();
    setArrivalTimes((times) => ({ ...times, ...Object.fromEntries(moved.map((p) => [p.memberId, at])) }));
    latest.current.onRemoteMove();
    const picked = pickChangedRemoteSelfPosition(
      previous,
      roomState.selfPositions,
      memberId,
      latest.current.autoSelectRemote,
    );
    if (picked !== null && picked.mapId === mapId)
      latest.current.selectRemote({ kind: 'self-position', id: picked.memberId });
  }, [roomState, memberId]);

  return { capturedEventKey, arrivalTimes };
}
