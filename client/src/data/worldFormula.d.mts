export type WorldCorners = readonly [readonly [number, number], readonly [number, number]];
export interface RotatedWorldBox {
  minX: number;
  maxX: number;
  minZ: number;
  maxZ: number;
}
export function rotatePoint(x: number, z: number, degrees: number): [number, number];
export function rotatedWorldBox(worldBounds: WorldCorners, rotationDegrees: number): RotatedWorldBox;
export function worldToPercent(
  worldBounds: WorldCorners,
  rotationDegrees: number,
  x: number,
  z: number,
): { x: number; y: number; z: number };
export function percentToWorld(
  worldBounds: WorldCorners,
  rotationDegrees: number,
  px: number,
  py: number,
): { x: number; z: number };
export function round6(value: number): number;
