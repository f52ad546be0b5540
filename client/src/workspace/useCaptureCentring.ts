// Centring on a new own capture: a position whose signature differs from the last one seen is
// remembered, and centred only when centring is on and it lies on the current map. A stored
// position is never centred at start, and one read for another map is remembered without
// centring, so switching to that map later does not centre it either.
import { useEffect, useRef } from 'react';
import type { MapPoint } from '../map/mapTypes';

interface PositionLike {
  readonly mapId?: unknown;
  readonly updatedAt?: unknown;
  readonly coordinate?: { readonly x?: unknown; readonly y?: unknown; readonly z?: unknown } | null;
}

export function positionSignature(position: PositionLike | null | undefined): string {
  if (!position || typeof position !== 'object') return '';
  const c = position.coordinate ?? {};
  return [position.mapId, position.updatedAt, c.x, c.y].map(String).join(':');
}

export function useCaptureCentring(
  position: Readonly<Record<string, unknown>> | null,
  currentMapId: string,
  centringOn: boolean,
  focusOn: (coordinate: MapPoint) => void,
): void {
  const lastSignature = useRef(positionSignature(position));
  useEffect(() => {
    if (position === null) return;
    const signature = positionSignature(position);
    if (signature === lastSignature.current) return;
    lastSignature.current = signature;
    const { mapId, coordinate } = position as {
      mapId?: unknown;
      coordinate?: { x?: unknown; y?: unknown; z?: unknown };
    };
    if (!centringOn || mapId !== currentMapId || typeof coordinate?.x !== 'number' || typeof coordinate.y !== 'number')
      return;
    focusOn({ x: coordinate.x, y: coordinate.y, z: typeof coordinate.z === 'number' ? coordinate.z : 0 });
  }, [position, currentMapId, centringOn, focusOn]);
}
