// An age text that refreshes itself every second.
import { useEffect, useState } from 'react';
import { formatRelativeTime } from '../text/relativeTime';

export function RelativeAge({ time, language }: { time: string; language: string }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  return <>{formatRelativeTime(time, language, now)}</>;
}
