// Provides the Room session (its one client, the Room's state copy, its objects and member views) to every mount
// below it that shows or acts on the Room.
import type { ReactNode } from 'react';
import { usePlatformProfile } from '../../platform/platformContext';
import { usePreferencesInForce } from '../../preferences/preferencesContext';
import { useSoundsInForce } from '../../sounds/soundsContext';
import { RoomSessionContext } from './roomSessionContext';
import { useRoomSession, type RoomSessionInput } from './useRoomSession';

export interface RoomSessionProviderProps extends Pick<
  RoomSessionInput,
  'updateRequired' | 'memberLabel' | 'selectionRef' | 'onDialogIntent' | 'onSelectionIntent' | 'onLeft'
> {
  readonly children: ReactNode;
}

export function RoomSessionProvider({ children, ...input }: RoomSessionProviderProps) {
  const { platform } = usePlatformProfile();
  const { preferences, updatePreferences } = usePreferencesInForce();
  const sounds = useSoundsInForce();
  const room = useRoomSession({ platform, preferences, updatePreferences, sounds, ...input });
  return <RoomSessionContext value={room}>{children}</RoomSessionContext>;
}
