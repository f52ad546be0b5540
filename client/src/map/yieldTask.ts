// Runs a function in a task of its own soon after the current one, letting the page draw and answer input in
// between. A message posted to itself is not held back as nested timers are (4 ms each after a few), so a job cut
// into many slices loses little time; where there is no message channel, a timer serves.

/** Schedules `run` as a new task and returns what cancels it. */
export function yieldTask(run: () => void): () => void {
  if (typeof MessageChannel !== 'function') {
    const timer = setTimeout(run, 0);
    return () => clearTimeout(timer);
  }
  const channel = new MessageChannel();
  let cancelled = false;
  channel.port1.onmessage = () => {
    channel.port1.close();
    if (!cancelled) run();
  };
  channel.port2.postMessage(null);
  return () => {
    cancelled = true;
    channel.port1.close();
  };
}
