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

const HTML_ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** Text made safe for marker markup, in element content and in quoted attributes alike. */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);
}
