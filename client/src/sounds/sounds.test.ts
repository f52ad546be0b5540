import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeAudioContext } from '../test/fakeAudio';
import { defaultPreferences } from '../preferences/preferences';
import {
  newSoundQueue,
  playPinTypeSound,
  playSound,
  queueSound,
  releaseSounds,
  unlockAudio,
  type Holder,
  type SoundHolders,
  type SoundPreferences,
} from './sounds';

const win = window as unknown as Record<string, unknown>;

function holders(overrides: Partial<SoundPreferences> = {}): SoundHolders {
  return {
    preferences: { current: { ...defaultPreferences, ...overrides } },
    queue: { current: newSoundQueue() },
    context: { current: null },
  };
}

const played = () => FakeAudioContext.instances.flatMap((context) => context.tones.map((tone) => tone.type));
const close = (a: number, b: number) => Math.abs(a - b) < 1e-9;

beforeEach(() => {
  FakeAudioContext.reset();
  win.AudioContext = FakeAudioContext;
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  delete win.AudioContext;
});

describe('playSound', () => {
  it('schedules the normal sound: four sine tones with their envelopes from the context time', () => {
    const sound = holders({ seVolume: 0.5 });
    playSound('normal', sound.preferences.current, sound.context);
    const [context] = FakeAudioContext.instances;
    const expected = [
      [0, 1047, 0.045],
      [0.055, 1568, 0.065],
      [0.2, 1047, 0.045],
      [0.255, 1568, 0.065],
    ];
    expect(context.tones).toHaveLength(4);
    context.tones.forEach((tone, i) => {
      const [offset, frequency, duration] = expected[i];
      const s = 10 + offset;
      expect(tone.type).toBe('sine');
      expect(tone.frequency).toEqual([[frequency, s]]);
      expect(tone.gain[0]).toEqual(['set', 0.0001, s]);
      expect(tone.gain[1][0]).toBe('exp');
      expect(close(tone.gain[1][1], 0.03) && close(tone.gain[1][2], s + 0.004)).toBe(true);
      expect(tone.gain[2][0] === 'exp' && tone.gain[2][1] === 0.0001 && close(tone.gain[2][2], s + duration)).toBe(
        true,
      );
      expect(close(tone.start ?? -1, s) && close(tone.stop ?? -1, s + duration + 0.01)).toBe(true);
      expect(tone.connectedToGain && tone.gainToDestination).toBe(true);
    });
    expect(context.resumeCalls).toBe(1);
  });

  it('schedules the warning sound as two triangle tones', () => {
    const sound = holders();
    playSound('warning', sound.preferences.current, sound.context);
    const tones = FakeAudioContext.instances[0].tones;
    expect(tones.map((tone) => [tone.type, tone.frequency[0]])).toEqual([
      ['triangle', [1568, 10]],
      ['triangle', [2093, 10.09]],
    ]);
  });

  it.each([
    ['sounds off', { seEnabled: false }],
    ['volume 0', { seVolume: 0 }],
    ['a negative volume', { seVolume: -0.5 }],
    ['a NaN volume', { seVolume: Number.NaN }],
  ])('creates and plays nothing with %s', (_label, overrides) => {
    const sound = holders(overrides);
    playSound('warning', sound.preferences.current, sound.context);
    expect(FakeAudioContext.instances).toHaveLength(0);
    expect(sound.context.current).toBeNull();
  });

  it('is silent without Web Audio and ignores a failing audio stack', () => {
    delete win.AudioContext;
    const sound = holders();
    expect(() => playSound('normal', sound.preferences.current, sound.context)).not.toThrow();
    win.AudioContext = class {
      constructor() {
        throw new Error('no audio device');
      }
    };
    expect(() => playSound('normal', sound.preferences.current, sound.context)).not.toThrow();
  });

  it('reuses the held context and replaces a closed one', () => {
    const sound = holders();
    playSound('normal', sound.preferences.current, sound.context);
    playSound('normal', sound.preferences.current, sound.context);
    expect(FakeAudioContext.instances).toHaveLength(1);
    (sound.context.current as unknown as FakeAudioContext).state = 'closed';
    playSound('normal', sound.preferences.current, sound.context);
    expect(FakeAudioContext.instances).toHaveLength(2);
  });
});

describe('queueSound and playPinTypeSound', () => {
  it('folds pin, enemy, pin within 100 ms into one warning 250 ms after the first', () => {
    const sound = holders();
    playPinTypeSound('pin', sound);
    vi.advanceTimersByTime(50);
    playPinTypeSound('enemy', sound);
    vi.advanceTimersByTime(50);
    playPinTypeSound('pin', sound);
    vi.advanceTimersByTime(149);
    expect(played()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(played()).toEqual(['triangle', 'triangle']);
    expect(sound.queue.current).toEqual({ type: 'normal', timer: null });
  });

  it('opens a new window for a request after the previous one fired', () => {
    const sound = holders();
    queueSound('normal', sound);
    vi.advanceTimersByTime(300);
    queueSound('normal', sound);
    vi.advanceTimersByTime(250);
    expect(played()).toEqual(['sine', 'sine', 'sine', 'sine', 'sine', 'sine', 'sine', 'sine']);
  });

  it('uses the preferences in force when the window closes', () => {
    const sound = holders();
    queueSound('warning', sound);
    sound.preferences.current = { ...sound.preferences.current, seEnabled: false };
    vi.advanceTimersByTime(250);
    expect(FakeAudioContext.instances).toHaveLength(0);
  });

  it.each([
    ['enemy', { enemy: false }, []],
    ['caution', { enemy: false }, ['triangle', 'triangle']],
    ['pin', { pin: false }, []],
    ['search', {}, ['sine', 'sine', 'sine', 'sine']],
    ['stroke', {}, []],
  ])('a %s pin with switches %j plays %j', (type, switches, tones) => {
    const sound = holders({ seByType: { ...defaultPreferences.seByType, ...switches } });
    playPinTypeSound(type, sound);
    vi.advanceTimersByTime(250);
    expect(played()).toEqual(tones);
  });
});

describe('unlock and release', () => {
  it('creates the context in a gesture and asks a suspended one to resume, ignoring refusals', async () => {
    const context: Holder<AudioContext | null> = { current: null };
    FakeAudioContext.resumeFails = true;
    unlockAudio(context);
    await Promise.resolve();
    expect(FakeAudioContext.instances).toHaveLength(1);
    expect(FakeAudioContext.instances[0].resumeCalls).toBe(1);
    FakeAudioContext.resumeFails = false;
    unlockAudio(context);
    expect(FakeAudioContext.instances).toHaveLength(1);
    expect(FakeAudioContext.instances[0].state).toBe('running');
    unlockAudio(context);
    expect(FakeAudioContext.instances[0].resumeCalls).toBe(2);
  });

  it('drops a pending folded sound and closes and forgets the context', () => {
    const sound = holders();
    playSound('normal', sound.preferences.current, sound.context);
    queueSound('warning', sound);
    releaseSounds(sound);
    vi.advanceTimersByTime(1000);
    expect(FakeAudioContext.instances[0].closeCalls).toBe(1);
    expect(sound.context.current).toBeNull();
    expect(played()).toHaveLength(4);
  });
});
