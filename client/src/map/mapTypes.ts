// Records the map view draws. The root component builds them; the view only reads them.
import type { MapCoordinate } from '../data/types';

export type { MapBounds, MapCoordinate, MapSource, MapAsset, MapLayer, MapManifest } from '../data/types';
export type { SpawnPoint, ExtractPoint, TransitPoint, SpawnCategory, ExtractCategory } from '../data/types';

export type { Language } from '../preferences/preferences';

export type PinType = 'pin' | 'move' | 'caution' | 'enemy' | 'search';
export const PIN_TYPES: readonly PinType[] = ['pin', 'move', 'caution', 'enemy', 'search'];

export type MapTool = PinType | 'pen' | 'delete' | 'range-delete';

export type MapStyle = 'illustration' | 'aerial';

/** A player's pin: the map draws it, LOCAL keeps it and the Room carries it. */
export interface ManualPin {
  readonly pinId: string;
  readonly mapId: string;
  readonly type: string;
  readonly coordinate: MapCoordinate;
  readonly memo: string;
  readonly createdAt: string;
  readonly ownerMemberId?: string;
  readonly ownerDisplayName?: string;
  readonly ownerColor?: string;
}

/** A pen stroke, kept and carried as a pin is. */
export interface Stroke {
  readonly strokeId: string;
  readonly mapId: string;
  readonly points: readonly MapCoordinate[];
  readonly createdAt: string;
  readonly ownerMemberId?: string;
  readonly ownerDisplayName?: string;
  readonly ownerColor?: string;
}

/** One objective location of a task. */
export interface TaskMarker {
  readonly markerId: string;
  readonly taskId: string;
  readonly coordinate: MapCoordinate;
  readonly label: string;
  readonly objectiveLabel: string;
  readonly contributorNames: readonly string[];
  readonly attention: boolean;
  readonly highlighted?: boolean;
  readonly highlightColor?: string;
  readonly primarySelected: boolean;
}

export interface SelfPositionDirection {
  readonly x: number;
  readonly z: number;
  readonly yawDegrees: number;
}

/** A player's position and facing. */
export interface SelfPositionView {
  readonly memberId: string;
  readonly mapId: string;
  readonly coordinate: MapCoordinate;
  readonly direction: SelfPositionDirection;
  readonly updatedAt: string;
  readonly displayName: string;
  readonly color: string;
  readonly shareStatus?: 'shared' | 'pending' | 'off';
  readonly arrivalAt?: number;
  readonly eventKey?: string;
}

export type SelectionKind = 'manual-pin' | 'stroke' | 'task' | 'spawn' | 'transit' | 'extract' | 'self-position';

/** The one current selection of the application. */
export interface SelectionTarget {
  readonly kind: SelectionKind;
  readonly id: string;
  readonly markerId?: string;
}

export interface MapPoint {
  readonly x: number;
  readonly y: number;
  readonly z: number;
  readonly floorId?: string;
}
