// Two short alert sounds synthesised with Web Audio. Bursts are folded into one sound per
// 250 ms window, and a warning requested anywhere in the window wins over normal sounds.
import type { SoundKind } from '../preferences/memoMessages';
import type { LocalPreferences } from '../preferences/preferences';

export type { SoundKind };

export interface Holder<T> {
  current: T;
}

export interface SoundQueue {
  type: SoundKind;
  timer: ReturnType<typeof setTimeout> | null;
}

export type SoundPreferences = Pick<LocalPreferences, 'seEnabled' | 'seVolume' | 'seByType'>;

/** What the root component keeps for sounds; handlers read the preferences in force through it. */
export interface SoundHolders {
  preferences: Holder<SoundPreferences>;
  queue: Holder<SoundQueue>;
  context: Holder<AudioContext | null>;
}

export const soundFoldWindowMs = 250;

interface Tone {
  readonly waveform: OscillatorType;
  readonly offset: number;
  readonly frequency: number;
  readonly duration: number;
}

export const soundTones: Readonly<Record<SoundKind, readonly Tone[]>> = {
  normal: [
    { waveform: 'sine', offset: 0, frequency: 1047, duration: 0.045 },
    { waveform: 'sine', offset: 0.055, frequency: 1568, duration: 0.065 },
    { waveform: 'sine', offset: 0.2, frequency: 1047, duration: 0.045 },
    { waveform: 'sine', offset: 0.255, frequency: 1568, duration: 0.065 },
  ],
  warning: [
    { waveform: 'triangle', offset: 0, frequency: 1568, duration: 0.055 },
    { waveform: 'triangle', offset: 0.09, frequency: 2093, duration: 0.065 },
  ],
};

const silentGain = 0.0001;
const peakGainPerVolume = 0.06;

export function newSoundQueue(): SoundQueue {
  return { type: 'normal', timer: null };
}

type AudioContextConstructor = new () => AudioContext;

function audioContextConstructor(): AudioContextConstructor | null {
  if (typeof window === 'undefined') return null;
  const host = window as unknown as {
    AudioContext?: AudioContextConstructor;
    webkitAudioContext?: AudioContextConstructor;
  };
  return host.AudioContext ?? host.webkitAudioContext ?? null;
}

function resumeIfSuspended(context: AudioContext): void {
  if (context.state !== 'suspended') return;
  try {
    void context.resume().catch(() => undefined);
  } catch {
    // browsers refuse outside a gesture; the next gesture tries again
  }
}

/** The held context, or a new one when there is none or the held one was closed. */
function usableContext(holder: Holder<AudioContext | null>, create: AudioContextConstructor): AudioContext {
  const held = holder.current;
  if (held !== null && held.state !== 'closed') return held;
  const context = new create();
  holder.current = context;
  return context;
}

/** Creates and resumes the context inside a user gesture, as browsers require. */
export function unlockAudio(holder: Holder<AudioContext | null>): void {
  const create = audioContextConstructor();
  if (create === null) return;
  try {
    resumeIfSuspended(usableContext(holder, create));
  } catch {
    // no sound is better than a broken page
  }
}

/** Plays one sound at once, outside the queue. */
export function playSound(kind: SoundKind, preferences: SoundPreferences, holder: Holder<AudioContext | null>): void {
  const volume = preferences.seVolume;
  // `!(volume > 0)` also keeps NaN away from the gain ramps.
  if (!preferences.seEnabled || !(volume > 0) || !Number.isFinite(volume)) return;
  const create = audioContextConstructor();
  if (create === null) return;
  try {
    const context = usableContext(holder, create);
    const start = context.currentTime;
    resumeIfSuspended(context);
    const peak = peakGainPerVolume * Math.min(volume, 1);
    for (const tone of soundTones[kind]) {
      const at = start + tone.offset;
      const oscillator = context.createOscillator();
      const gain = context.createGain();
      oscillator.type = tone.waveform;
      oscillator.frequency.setValueAtTime(tone.frequency, at);
      gain.gain.setValueAtTime(silentGain, at);
      gain.gain.exponentialRampToValueAtTime(peak, at + 0.004);
      gain.gain.exponentialRampToValueAtTime(silentGain, at + tone.duration);
      oscillator.connect(gain);
      gain.connect(context.destination);
      oscillator.start(at);
      oscillator.stop(at + tone.duration + 0.01);
    }
  } catch {
    // a failing audio stack must never break the action that asked for the sound
  }
}

/** Folds requests into one sound per window; the preferences in force when it fires decide. */
export function queueSound(kind: SoundKind, holders: SoundHolders): void {
  const queue = holders.queue.current;
  queue.type = queue.type === 'warning' || kind === 'warning' ? 'warning' : 'normal';
  if (queue.timer !== null) return;
  queue.timer = setTimeout(() => {
    const type = holders.queue.current.type;
    holders.queue.current = newSoundQueue();
    playSound(type, holders.preferences.current, holders.context);
  }, soundFoldWindowMs);
}

export function playPinTypeSound(pinType: string, holders: SoundHolders): void {
  const byType = holders.preferences.current.seByType;
  switch (pinType) {
    case 'caution':
    case 'enemy':
      if (byType[pinType]) queueSound('warning', holders);
      return;
    case 'pin':
    case 'move':
    case 'search':
      if (byType[pinType]) queueSound('normal', holders);
      return;
    default:
      return;
  }
}

/** At unmount: the folded sound is dropped and the context closed and forgotten. */
export function releaseSounds(holders: Pick<SoundHolders, 'queue' | 'context'>): void {
  const timer = holders.queue.current.timer;
  if (timer !== null) clearTimeout(timer);
  holders.queue.current = newSoundQueue();
  const context = holders.context.current;
  holders.context.current = null;
  if (context !== null) {
    try {
      void context.close().catch(() => undefined);
    } catch {
      // already closed
    }
  }
}
