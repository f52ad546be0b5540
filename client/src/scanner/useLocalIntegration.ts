// What the scanner side gives the workspace: the stored native state, the task state kept in it, the
// folder discovery and the watch loops (desktop only), and the integration's notices for the chat.
import { useRef, type MutableRefObject } from 'react';
import type { DataIndex, GameMode, MapManifest } from '../data/types';
import type { SelectionTarget } from '../map/mapTypes';
import type { Platform } from '../platform/platform';
import type { LocalPreferences } from '../preferences/preferences';
import { playPinTypeSound, type SoundHolders } from '../sounds/sounds';
import { useTaskRecords } from '../tasks/useTaskRecords';
import { modeTaskRecords, selectedCandidateForMode } from './nativeLocalState';
import { useIntegrationNotices, useNoCharacterNotice } from './useIntegrationNotices';
import { useNativeIntegration } from './useNativeIntegration';
import { useNativeLocalState } from './useNativeLocalState';

export interface LocalIntegrationInput {
  readonly platform: Platform;
  readonly preferences: LocalPreferences;
  readonly latestPreferences: MutableRefObject<LocalPreferences>;
  readonly updatePreferences: (patch: Partial<LocalPreferences>) => void;
  readonly logsLoopVersion: number;
  /** The data index, map and mode in force. */
  readonly index: DataIndex;
  readonly manifest: MapManifest;
  readonly mode: GameMode;
  /** The own member id in a Room; scans outside one are the "local" member's. */
  readonly memberId: string | null;
  readonly selection: SelectionTarget | null;
  readonly floorId: string;
  readonly disarmTool: () => void;
  readonly sounds: SoundHolders;
  /** The no-Character notice waits while the setup wizard is open. */
  readonly setupOpen: boolean;
}

export function useLocalIntegration(input: LocalIntegrationInput) {
  const { platform, preferences, index, manifest, mode, sounds } = input;
  const language = preferences.language;
  const stored = useNativeLocalState();
  const nativeState = stored.nativeState;
  const tasks = useTaskRecords({
    stored: modeTaskRecords(nativeState, mode),
    store: stored.taskRecordStore,
    index,
    mapId: manifest.id,
    mode,
    language,
    ownName: preferences.displayName,
    selection: input.selection,
    floorId: input.floorId,
    disarmTool: input.disarmTool,
  });

  // Folder discovery, then the screenshot and logs loops (desktop only); they read the map,
  // data and mode in force when each scan starts.
  const latestScreen = useRef({ mapId: manifest.id, index, mode, memberId: input.memberId });
  latestScreen.current = { mapId: manifest.id, index, mode, memberId: input.memberId };
  const native = useNativeIntegration({
    platform,
    screenshotFolder: preferences.screenshotFolder,
    logsFolder: preferences.logsFolder,
    logsLoopVersion: input.logsLoopVersion,
    latestPreferences: input.latestPreferences,
    updatePreferences: input.updatePreferences,
    latestNativeState: stored.latestNativeState,
    patchNativeState: stored.patchNativeState,
    flashTaskAttention: tasks.flashTaskAttention,
    currentMapId: () => latestScreen.current.mapId,
    currentIndex: () => latestScreen.current.index,
    currentMode: () => latestScreen.current.mode,
    ownMemberId: () => latestScreen.current.memberId ?? 'local',
    onPosition: () => playPinTypeSound('pin', sounds),
  });

  const notices = useIntegrationNotices();
  useNoCharacterNotice({
    active: platform === 'desktop' && !input.setupOpen && preferences.logsFolder.trim() !== '',
    mode,
    candidate: selectedCandidateForMode(nativeState, mode),
    language,
    post: notices.post,
  });

  return { nativeState, patchNativeState: stored.patchNativeState, tasks, native, notices };
}

export type LocalIntegration = ReturnType<typeof useLocalIntegration>;
