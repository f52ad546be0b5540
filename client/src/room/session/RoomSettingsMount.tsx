// The Room settings dialog as the root mounts it, with the leader's block list requests.
import { useEffect } from 'react';
import type { Copy } from '../../text/copy';
import { copyText } from '../../links/copyText';
import { openExternalUrl } from '../../links/externalLinks';
import type { DataIndex } from '../../data/types';
import type { Platform } from '../../platform/platform';
import { buildInviteUrl, buildRoomPostUrl, configuredWebBase } from './inviteLinks';
import { RoomSettingsDialog } from './RoomSettingsDialog';
import type { RoomSession } from './useRoomSession';
import type { Language } from '../../preferences/preferences';

export interface RoomSettingsMountProps {
  readonly copy: Copy;
  readonly session: RoomSession;
  readonly index: DataIndex;
  readonly platform: Platform;
  readonly uiLanguage: Language;
  readonly open: boolean;
  readonly onClose: () => void;
}

export function RoomSettingsMount({
  copy,
  session,
  index,
  platform,
  uiLanguage,
  open,
  onClose,
}: RoomSettingsMountProps) {
  const state = session.roomState;
  const shown = open && state !== null;
  const roomId = state?.metadata.roomId ?? null;
  const { isLeader, client, clearBlockedMembers } = session;
  useEffect(() => {
    if (shown && isLeader) client.current?.requestBlocklist();
    if (!shown) clearBlockedMembers();
  }, [shown, isLeader, roomId, client, clearBlockedMembers]);
  if (!shown) return null;
  const inviteUrl = buildInviteUrl(state.metadata.inviteCode, {
    platform: platform === 'desktop' ? 'desktop' : 'browser',
    configuredBase: configuredWebBase(),
    browserLocation: typeof window === 'undefined' ? undefined : window.location.href,
  });
  return (
    <RoomSettingsDialog
      // A new Room starts a fresh form.
      key={state.metadata.roomId}
      copy={copy}
      state={state}
      index={index}
      uiLanguage={uiLanguage}
      memberId={session.memberId}
      inviteUrl={inviteUrl}
      blockedMembers={session.blockedMembers}
      inviteReissueCooldownUntil={session.inviteReissueCooldownUntil}
      inviteReissuePending={session.inviteReissuePending}
      onCopy={(text) => copyText(text)}
      error={session.roomError}
      onClose={onClose}
      onSave={session.saveRoomSettings}
      onReissue={session.requestInviteReissue}
      onShareX={() =>
        void openExternalUrl(
          buildRoomPostUrl(state.metadata.name, state.metadata.language, state.metadata.mode, inviteUrl),
        )
      }
      onUnblock={(blockId) => client.current?.unblockMember(blockId)}
    />
  );
}
