// Relative age wording for age labels on the map (the shared wording of the interface texts).
import type { Language } from './mapTypes';

export function formatRelativeTime(time: string, language: Language, now: number = Date.now()): string {
  const at = Date.parse(time);
  if (!Number.isFinite(at)) return '';
  const age = Math.max(0, Math.floor((now - at) / 1000));
  const ja = language === 'ja';
  if (age < 15) return ja ? 'たった今' : 'just now';
  if (age < 30) return ja ? '少し前' : 'a little while ago';
  if (age < 60) return ja ? '30秒前' : '30 seconds ago';
  if (age < 120) return ja ? '1分前' : '1 minute ago';
  if (age < 1800) return ja ? `${Math.floor(age / 60)}分前` : `${Math.floor(age / 60)} minutes ago`;
  return ja ? '30分以上前' : '30+ minutes ago';
}
