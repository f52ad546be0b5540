// World-to-map placement shared by the packaged data generator, the client and
// (by the same numbers) the scanner's screenshot positions. Plain ESM so the
// Node generator can import it without a build step.

/** Rotates (x, z) by `degrees`; sine and cosine in double precision for every angle. */
export function rotatePoint(x, z, degrees) {
  const t = (Math.PI * degrees) / 180;
  const c = Math.cos(t);
  const s = Math.sin(t);
  return [x * c - z * s, x * s + z * c];
}

/** Extremes of the four rotated corners of a map's world box. */
export function rotatedWorldBox(worldBounds, rotationDegrees) {
  const [[x1, z1], [x2, z2]] = worldBounds;
  const corners = [
    rotatePoint(x1, z1, rotationDegrees),
    rotatePoint(x1, z2, rotationDegrees),
    rotatePoint(x2, z1, rotationDegrees),
    rotatePoint(x2, z2, rotationDegrees),
  ];
  const xs = corners.map((p) => p[0]);
  const zs = corners.map((p) => p[1]);
  return { minX: Math.min(...xs), maxX: Math.max(...xs), minZ: Math.min(...zs), maxZ: Math.max(...zs) };
}

/**
 * Percent position of a world point (x, z), without range check: x runs across
 * the rotated box, y from its far edge (largest rotated z) to its near edge.
 */
export function worldToPercent(worldBounds, rotationDegrees, x, z) {
  const box = rotatedWorldBox(worldBounds, rotationDegrees);
  const [rx, rz] = rotatePoint(x, z, rotationDegrees);
  const u = (rx - box.minX) / (box.maxX - box.minX);
  const v = (box.maxZ - rz) / (box.maxZ - box.minZ);
  return { x: 100 * u, y: 100 * v, z: 0 };
}

/** Inverse of worldToPercent: the world point (x, z) that a percent position stands for. */
export function percentToWorld(worldBounds, rotationDegrees, px, py) {
  const box = rotatedWorldBox(worldBounds, rotationDegrees);
  const rx = box.minX + ((box.maxX - box.minX) * px) / 100;
  const rz = box.maxZ - ((box.maxZ - box.minZ) * py) / 100;
  const [x, z] = rotatePoint(rx, rz, -rotationDegrees);
  return { x, z };
}

/** Rounds to six decimals, never leaving a negative zero. */
export function round6(value) {
  const r = Math.round(value * 1e6) / 1e6;
  return r === 0 ? 0 : r;
}
