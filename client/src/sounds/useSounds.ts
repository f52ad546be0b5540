// The root's sound holders: the audio context is unlocked by gestures and closed at unmount.
import { useCallback, useEffect, useRef, type MutableRefObject } from 'react';
import type { LocalPreferences } from '../preferences/preferences';
import {
  newSoundQueue,
  playSound,
  releaseSounds,
  unlockAudio,
  type SoundHolders,
  type SoundKind,
  type SoundQueue,
} from './sounds';

export function useSoundHolders(latestPreferences: MutableRefObject<LocalPreferences>): SoundHolders {
  const queue = useRef<SoundQueue>(newSoundQueue());
  const context = useRef<AudioContext | null>(null);
  const holders = useRef<SoundHolders | null>(null);
  if (holders.current === null) holders.current = { preferences: latestPreferences, queue, context };
  return holders.current;
}

/** Browsers start audio only inside a user gesture, so every pointer or key press may unlock it. */
export function useAudioUnlock(holders: SoundHolders): void {
  useEffect(() => {
    if (typeof window === 'undefined') return undefined;
    const onGesture = () => {
      if (holders.preferences.current.seEnabled) unlockAudio(holders.context);
    };
    window.addEventListener('pointerdown', onGesture);
    window.addEventListener('keydown', onGesture);
    return () => {
      window.removeEventListener('pointerdown', onGesture);
      window.removeEventListener('keydown', onGesture);
    };
  }, [holders]);
}

/** At unmount the folded sound is dropped and the context closed; a remount starts afresh. */
export function useSoundRelease(holders: SoundHolders): void {
  useEffect(() => () => releaseSounds(holders), [holders]);
}

export function useTestSound(holders: SoundHolders): (kind: SoundKind) => void {
  return useCallback((kind: SoundKind) => playSound(kind, holders.preferences.current, holders.context), [holders]);
}
