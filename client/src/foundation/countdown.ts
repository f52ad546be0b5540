// A per-second countdown to a deadline, ticking exactly when the shown number drops.
import { useEffect, useState } from 'react';

export function startCountdown(
  deadline: number,
  onTick: (secondsLeft: number) => void,
  now: () => number = Date.now,
): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const tick = () => {
    timer = null;
    const left = Math.max(0, deadline - now());
    const seconds = Math.ceil(left / 1000);
    onTick(seconds);
    if (seconds > 0) timer = setTimeout(tick, left - (seconds - 1) * 1000);
  };
  tick();
  return () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}

/** Whole seconds left until the deadline; restarts whenever the deadline changes. */
export function useCountdownSeconds(deadline: number, now: () => number = Date.now): number {
  const [seconds, setSeconds] = useState(0);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- a new clock function does not restart the countdown
  useEffect(() => startCountdown(deadline, setSeconds, now), [deadline]);
  return seconds;
}
