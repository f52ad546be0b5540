// The age wording shared by the map labels and the panels. Callers refresh it themselves.
import { pairFor, textPair } from './textPairs';

export const RelativeTimeText = textPair(
  {
    justNow: 'たった今',
    aLittleWhileAgo: '少し前',
    halfMinuteAgo: '30秒前',
    oneMinuteAgo: '1分前',
    minutesAgo: (minutes: number) => `${minutes}分前`,
    overHalfHourAgo: '30分以上前',
  },
  {
    justNow: 'just now',
    aLittleWhileAgo: 'a little while ago',
    halfMinuteAgo: '30 seconds ago',
    oneMinuteAgo: '1 minute ago',
    minutesAgo: (minutes: number) => `${minutes} minutes ago`,
    overHalfHourAgo: '30+ minutes ago',
  },
);

export function formatRelativeTime(time: string, language: string, now: number = Date.now()): string {
  const at = Date.parse(time);
  if (!Number.isFinite(at)) return '';
  const text = pairFor(RelativeTimeText, language);
  const age = Math.max(0, Math.floor((now - at) / 1000));
  if (age < 15) return text.justNow;
  if (age < 30) return text.aLittleWhileAgo;
  if (age < 60) return text.halfMinuteAgo;
  if (age < 120) return text.oneMinuteAgo;
  if (age < 1800) return text.minutesAgo(Math.floor(age / 60));
  return text.overHalfHourAgo;
}
