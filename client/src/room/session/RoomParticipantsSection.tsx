// The participants panel as the root mounts it: the member actions and their dialogs.
import { useMemo, useState } from 'react';
import type { DataIndex } from '../../data/types';
import { summarizeSharedTasks, tasksForMapAndMode } from '../../tasks/taskRecords';
import type { Copy } from '../../text/copy';
import { participantCopyFor } from '../../text/copy';
import type { LocalPreferences } from '../../preferences/preferences';
import type { Platform } from '../../platform/platform';
import { memberDisplayNames } from '../roomStateMerge';
import { KickConfirmDialog, RoomProfileDialog } from './MemberDialogs';
import { ParticipantsPanel } from './ParticipantsPanel';
import type { RoomSession } from './useRoomSession';

export interface RoomParticipantsSectionProps {
  readonly copy: Copy;
  readonly platform: Platform;
  readonly preferences: LocalPreferences;
  readonly session: RoomSession;
  readonly onOpenRoomSettings: () => void;
  readonly onCreateRoom: () => void;
  /** The data index in force: task counts cover its tasks on the Room's map for the Room's mode. */
  readonly index: DataIndex;
  /** Writes the chat's feedback line (the report acknowledgement). */
  readonly onFeedback: (text: string) => void;
}

const EMPTY_SET: ReadonlySet<string> = new Set();

export function RoomParticipantsSection({
  copy,
  platform,
  preferences,
  session,
  onOpenRoomSettings,
  onCreateRoom,
  index,
  onFeedback,
}: RoomParticipantsSectionProps) {
  const language = preferences.language;
  const participantCopy = participantCopyFor(language);
  const state = session.roomState;
  const ownId = session.memberId;
  const [kickTarget, setKickTarget] = useState<string | null>(null);
  const [profileOpen, setProfileOpen] = useState(false);

  const members = state?.members ?? null;

  const roomMapId = state?.metadata.mapId;
  const roomMode = state?.metadata.mode;
  const taskIdsOnMap = useMemo(
    () =>
      roomMapId === undefined || roomMode === undefined
        ? EMPTY_SET
        : new Set(tasksForMapAndMode(index.tasks, roomMapId, roomMode).map((task) => task.taskId)),
    [index, roomMapId, roomMode],
  );
  const summary = useMemo(
    () => summarizeSharedTasks(state?.sharedTasks ?? [], taskIdsOnMap),
    [state?.sharedTasks, taskIdsOnMap],
  );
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
        mutedMemberIds={session.mutedMemberIds}
        hiddenTaskMemberIds={session.hiddenTaskMemberIds}
        onToggleMemberTasks={session.toggleMemberTasks}
        selectedTaskMemberId={session.selectedTaskMemberId}
        activeTaskCounts={summary.countsByMember}
        taskTotals={summary}
        onSelectTaskMember={session.selectTaskMember}
        onResetRoom={() => {
          if (session.isLeader && window.confirm(copy.resetRoomConfirm)) session.resetRoomObjects();
        }}
        onOpenRoomSettings={onOpenRoomSettings}
        onCreateRoom={onCreateRoom}
        onEditSelf={() => {
          if (state !== null && ownId !== null) setProfileOpen(true);
        }}
        onMute={session.toggleMemberMute}
        // A report stays on this device; nothing is sent.
        onReport={() => onFeedback(participantCopy.reported)}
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
