// Label text helpers for markers.

/** Cuts a label to n code points, the last one being "…"; a non-finite n leaves it whole. */
export function truncateLabel(text: string, n: number): string {
  if (typeof n !== 'number' || !Number.isFinite(n)) return text;
  const limit = Math.max(1, Math.trunc(n));
  const points = Array.from(text);
  if (points.length <= limit) return text;
  if (limit === 1) return '…';
  return `${points.slice(0, limit - 1).join('')}…`;
}
