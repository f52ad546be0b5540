// An invite in the page's address joins once the page is ready for it.
import { useEffect } from 'react';
import type { Platform } from '../../platform/platform';

/**
 * A browser page opened with ?room=CODE joins once setup is out of the way and nothing else is pending. It also
 * waits for the update check at start, so that a required update refuses the invite before any Room request.
 */
export function useRoomInviteFromAddress(
  platform: Platform,
  setupShown: boolean,
  inRoom: boolean,
  previewPending: boolean,
  joinByInvite: (text: string) => unknown,
  updateCheckPending = false,
): void {
  useEffect(() => {
    if (platform !== 'browser' || setupShown || inRoom || previewPending || updateCheckPending) return;
    const url = new URL(window.location.href);
    const code = url.searchParams.get('room');
    if (code === null) return;
    url.searchParams.delete('room');
    window.history.replaceState(window.history.state, '', `${url.pathname}${url.search}${url.hash}`);
    void joinByInvite(code);
  }, [platform, setupShown, inRoom, previewPending, joinByInvite, updateCheckPending]);
}
