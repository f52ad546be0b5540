// Numeric helpers shared by the stores. NaN and the infinities are never "a number" here:
// they must not reach a font size, a panel width or an audio ramp.

export function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/** Limits a value to [min, max]: the minimum first, then the maximum. */
export function clampNumber(value: number, min: number, max: number): number {
  return Math.min(Math.max(value, min), max);
}

/** Nearest multiple of `step` (halves upward), clamped into [min, max]. */
export function roundToStep(value: number, step: number, min: number, max: number): number {
  return clampNumber(Math.round(value / step) * step, min, max);
}
