// Presentation choices about the other members, on this device only: whose tasks are hidden,
// who is muted, and the member whose tasks the map highlights.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import type { SelectionTarget } from '../../map/mapTypes';
import { visibleSharedTasks } from '../../tasks/taskRecords';
import type { RoomSelectionIntent, RoomSessionState } from './roomSessionReducer';

export interface MemberViewsInput {
  readonly sessionRef: RefObject<RoomSessionState>;
  readonly session: RoomSessionState;
  readonly selectionRef: { readonly current: SelectionTarget | null };
  readonly onSelectionIntent: (intent: RoomSelectionIntent) => void;
}

const NO_MEMBERS: ReadonlySet<string> = new Set();

function toggled(set: ReadonlySet<string>, id: string): ReadonlySet<string> {
  const next = new Set(set);
  if (!next.delete(id)) next.add(id);
  return next;
}

export function useMemberViews({ sessionRef, session, selectionRef, onSelectionIntent }: MemberViewsInput) {
  const [hiddenTaskMemberIds, setHiddenTaskMemberIds] = useState<ReadonlySet<string>>(NO_MEMBERS);
  const [mutedMemberIds, setMutedMemberIds] = useState<ReadonlySet<string>>(NO_MEMBERS);
  const [selectedTaskMemberId, setSelectedTaskMemberId] = useState<string | null>(null);

  // Hidden tasks start over with each Room and own member id; a picked member who left is dropped.
  const roomId = session.roomState?.metadata.roomId ?? null;
  const { memberId } = session;
  useEffect(() => setHiddenTaskMemberIds(NO_MEMBERS), [roomId, memberId]);
  const members = session.roomState?.members;
  useEffect(() => {
    if (selectedTaskMemberId !== null && !members?.some((m) => m.memberId === selectedTaskMemberId))
      setSelectedTaskMemberId(null);
  }, [members, selectedTaskMemberId]);

  const hiddenRef = useRef(hiddenTaskMemberIds);
  hiddenRef.current = hiddenTaskMemberIds;
  const toggleMemberTasks = useCallback(
    (id: string) => {
      const { roomState: state, memberId: own } = sessionRef.current;
      if (state === null || id === own || !state.members.some((m) => m.memberId === id)) return;
      const next = toggled(hiddenRef.current, id);
      hiddenRef.current = next;
      setHiddenTaskMemberIds(next);
      const selected = selectionRef.current;
      if (
        selected?.kind === 'task' &&
        !visibleSharedTasks(state.sharedTasks, next, own ?? '').some((task) => task.taskId === selected.id)
      ) {
        onSelectionIntent({ kind: 'clear-selection' });
      }
    },
    [sessionRef, selectionRef, onSelectionIntent],
  );
  const toggleMemberMute = useCallback((id: string) => setMutedMemberIds((current) => toggled(current, id)), []);
  /** A row click picks the member whose tasks the map highlights, or drops the pick. */
  const selectTaskMember = useCallback(
    (id: string | null) => {
      onSelectionIntent({ kind: 'disarm-tool' });
      setSelectedTaskMemberId((current) => (id === null || current === id ? null : id));
    },
    [onSelectionIntent],
  );

  return {
    hiddenTaskMemberIds,
    toggleMemberTasks,
    mutedMemberIds,
    toggleMemberMute,
    selectedTaskMemberId,
    selectTaskMember,
  };
}
