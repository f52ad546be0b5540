// The participants panel as the root mounts it: the member actions and their dialogs.
import { useEffect, useMemo, useState } from 'react';
import { summarizeSharedTasks } from '../../tasks/taskRecords';
import type { Copy } from '../../text/copy';
import { participantCopyFor } from '../../text/copy';
import type { LocalPreferences } from '../../preferences/preferences';
import type { Platform } from '../../platform/platform';
import { memberDisplayNames } from '../stateCopy';
import { KickConfirmDialog, RoomProfileDialog } from './MemberDialogs';
import { ParticipantsPanel } from './ParticipantsPanel';
import type { RoomSession, RoomSessionHandles } from './useRoomSession';

export interface RoomParticipantsSectionProps {
  readonly copy: Copy;
  readonly platform: Platform;
  readonly preferences: LocalPreferences;
  readonly session: RoomSession;
  readonly handles: { readonly current: RoomSessionHandles | null };
  /** Task ids with a location on the current map for the Room's mode; null counts every shared task. */
  readonly taskIdsOnMap?: ReadonlySet<string> | null;
}

const EMPTY_SET: ReadonlySet<string> = new Set();

function toggled(set: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(set);
  if (!next.delete(id)) next.add(id);
  return next;
}

export function RoomParticipantsSection({ copy, platform, preferences, session, handles, taskIdsOnMap = null }: RoomParticipantsSectionProps) {
  const language = preferences.language;
  const participantCopy = participantCopyFor(language);
  const state = session.roomState;
  const ownId = session.memberId;
  const [hiddenTaskMemberIds, setHidden] = useState<ReadonlySet<string>>(EMPTY_SET);
  const [mutedMemberIds, setMuted] = useState<ReadonlySet<string>>(EMPTY_SET);
  const [selectedTaskMemberId, setSelectedTaskMember] = useState<string | null>(null);
  const [kickTarget, setKickTarget] = useState<string | null>(null);
  const [profileOpen, setProfileOpen] = useState(false);

  const roomId = state?.metadata.roomId ?? null;
  useEffect(() => setHidden(EMPTY_SET), [roomId, ownId]);
  const members = state?.members ?? null;
  useEffect(() => {
    if (selectedTaskMemberId !== null && !members?.some((m) => m.memberId === selectedTaskMemberId)) setSelectedTaskMember(null);
  }, [members, selectedTaskMemberId]);

  const summary = useMemo(() => {
    const shared = state?.sharedTasks ?? [];
    return summarizeSharedTasks(shared, taskIdsOnMap ?? new Set(shared.map((task) => task.taskId)));
  }, [state?.sharedTasks, taskIdsOnMap]);
  const names = useMemo(() => memberDisplayNames(members ?? []), [members]);
  const ownMember = members?.find((m) => m.memberId === ownId);
  const kickMember = members?.find((m) => m.memberId === kickTarget);

  return (
    <>
      <ParticipantsPanel
        copy={copy}
        language={language}
        platform={platform}
        participantCopy={participantCopy}
        displayName={preferences.displayName}
        color={preferences.color}
        members={members}
        currentMemberId={ownId}
        isLeader={session.isLeader}
        mutedMemberIds={mutedMemberIds}
        hiddenTaskMemberIds={hiddenTaskMemberIds}
        onToggleMemberTasks={(id) => {
          if (id === ownId || !members?.some((m) => m.memberId === id)) return;
          setHidden((set) => toggled(set, id));
        }}
        selectedTaskMemberId={selectedTaskMemberId}
        activeTaskCounts={summary.countsByMember}
        taskTotals={summary}
        onSelectTaskMember={(id) => {
          handles.current?.disarmTool();
          setSelectedTaskMember(id);
        }}
        onResetRoom={() => {
          if (!session.isLeader || !window.confirm(copy.resetRoomConfirm)) return;
          session.client.current?.resetManualObjects();
          handles.current?.setSelection(null);
          handles.current?.disarmTool();
        }}
        onOpenRoomSettings={() => handles.current?.setRoomSettingsOpen(true)}
        onCreateRoom={() => handles.current?.setRoomDialog('create')}
        onEditSelf={() => {
          if (state !== null && ownId !== null) setProfileOpen(true);
        }}
        onMute={(id) => setMuted((set) => toggled(set, id))}
        // A report stays on this device; nothing is sent.
        onReport={() => {}}
        onKick={setKickTarget}
      />
      {kickTarget !== null && (
        <KickConfirmDialog
          copy={copy}
          participantCopy={participantCopy}
          memberName={names.get(kickTarget) ?? kickMember?.displayName ?? ''}
          onCancel={() => setKickTarget(null)}
          onConfirm={(blockRejoin) => {
            session.client.current?.kickMember(kickTarget, blockRejoin);
            setKickTarget(null);
          }}
        />
      )}
      {profileOpen && ownMember && (
        <RoomProfileDialog
          copy={copy}
          member={ownMember}
          onClose={() => setProfileOpen(false)}
          onSave={(displayName, color) => {
            if (session.client.current?.updateSelfProfile({ displayName, color }) === true) setProfileOpen(false);
            else session.setRoomError(copy.roomNotConnected);
          }}
        />
      )}
    </>
  );
}
