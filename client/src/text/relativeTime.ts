// The age wording shared by the map labels and the panels. Callers refresh it themselves.

export function formatRelativeTime(time: string, language: string, now: number = Date.now()): string {
  const at = Date.parse(time);
  if (!Number.isFinite(at)) return '';
  const age = Math.max(0, Math.floor((now - at) / 1000));
  const minutes = Math.floor(age / 60);
  if (language === 'ja') {
    if (age < 15) return 'たった今';
    if (age < 30) return '少し前';
    if (age < 60) return '30秒前';
    if (age < 120) return '1分前';
    if (age < 1800) return `${minutes}分前`;
    return '30分以上前';
  }
  if (age < 15) return 'just now';
  if (age < 30) return 'a little while ago';
  if (age < 60) return '30 seconds ago';
  if (age < 120) return '1 minute ago';
  if (age < 1800) return `${minutes} minutes ago`;
  return '30+ minutes ago';
}
