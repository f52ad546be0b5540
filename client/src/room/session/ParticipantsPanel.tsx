// The head of the left panel: who is here, their marks and task counts, and each one's menu.
import { useState, type MouseEvent } from 'react';
import type { Copy } from '../../text/copy';
import type { ParticipantMenuTable } from '../../text/participantMenuText';
import { LayerGlyph } from '../../map/controls/icons';
import type { Platform } from '../../platform/platform';
import { neutralizeBidi } from '../../text/displayText';
import { memberDisplayNames } from '../roomStateMerge';
import type { RoomMember } from '../types';
import { ParticipantMenu, type ParticipantMenuEntry } from './ParticipantMenu';
import './roomSession.css';
import { ParticipantsPanelText } from './participantsPanelText';
import type { Language } from '../../preferences/preferences';

export interface ParticipantsPanelProps {
  readonly copy: Copy;
  readonly language: Language;
  readonly platform: Platform;
  readonly participantCopy: ParticipantMenuTable;
  readonly displayName: string;
  readonly color: string;
  /** The Room's members, or null outside a Room. */
  readonly members: readonly RoomMember[] | null;
  readonly currentMemberId: string | null;
  readonly isLeader: boolean;
  readonly mutedMemberIds: ReadonlySet<string>;
  readonly hiddenTaskMemberIds: ReadonlySet<string>;
  readonly onToggleMemberTasks: (memberId: string) => void;
  readonly selectedTaskMemberId: string | null;
  readonly activeTaskCounts: ReadonlyMap<string, number>;
  readonly taskTotals: { readonly uniqueCount: number; readonly totalCount: number };
  readonly onSelectTaskMember: (memberId: string | null) => void;
  readonly onResetRoom: () => void;
  readonly onOpenRoomSettings: () => void;
  readonly onCreateRoom: () => void;
  readonly onEditSelf: () => void;
  readonly onMute: (memberId: string) => void;
  readonly onReport: (memberId: string) => void;
  readonly onKick: (memberId: string) => void;
}

const TaskGlyph = () => <LayerGlyph kind="task" />;

interface OpenMenu {
  readonly memberId: string;
  readonly anchor: { readonly element: HTMLElement; readonly point?: { x: number; y: number } };
}

export function ParticipantsPanel(props: ParticipantsPanelProps) {
  const { copy, participantCopy: pc, language } = props;
  const inRoom = props.members !== null;
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const rows: readonly RoomMember[] = props.members ?? [
    {
      memberId: 'local',
      displayName: props.displayName,
      color: props.color,
      isLeader: false,
      isConnected: true,
      platform: props.platform === 'desktop' ? 'desktop' : 'browser',
    },
  ];
  const names = memberDisplayNames(rows);
  const text = ParticipantsPanelText[language];
  const activeLabel = text.activeTasks;
  const menuMember = menu ? rows.find((row) => row.memberId === menu.memberId) : undefined;

  const entriesFor = (member: RoomMember): ParticipantMenuEntry[] => {
    const id = member.memberId;
    if (id === props.currentMemberId) {
      const own: ParticipantMenuEntry[] = [{ key: 'profile', label: pc.profileEdit, onSelect: props.onEditSelf }];
      if (props.isLeader) own.push({ key: 'reset', label: copy.resetRoom, onSelect: props.onResetRoom });
      return own;
    }
    const entries: ParticipantMenuEntry[] = [
      {
        key: 'tasks',
        label: props.hiddenTaskMemberIds.has(id) ? pc.showTasks : pc.hideTasks,
        onSelect: () => props.onToggleMemberTasks(id),
      },
      { key: 'mute', label: props.mutedMemberIds.has(id) ? pc.unmute : pc.mute, onSelect: () => props.onMute(id) },
    ];
    if (props.isLeader) entries.push({ key: 'kick', label: pc.kick, onSelect: () => props.onKick(id) });
    entries.push({ key: 'report', label: pc.report, onSelect: () => props.onReport(id) });
    return entries;
  };

  const toggleMenu = (memberId: string, element: HTMLElement, point?: { x: number; y: number }) =>
    setMenu((open) =>
      open?.memberId === memberId && point === undefined ? null : { memberId, anchor: { element, point } },
    );

  return (
    <section className="panel-section participants-panel">
      <div className="section-heading participants-heading">
        <span>{copy.participants}</span>
        <span className="participants-count">{rows.length}</span>
        {inRoom && (
          <>
            <span className="task-total" title={text.totalUniqueTasks}>
              <TaskGlyph /> {props.taskTotals.uniqueCount}
            </span>
            <span className="task-total" title={text.totalTasks}>
              <TaskGlyph /> {props.taskTotals.totalCount}
            </span>
          </>
        )}
        <button
          type="button"
          className="quiet-button"
          aria-label={inRoom ? copy.settings : copy.roomCreate}
          title={inRoom ? copy.settings : copy.roomCreate}
          onClick={inRoom ? props.onOpenRoomSettings : props.onCreateRoom}
        >
          ＋
        </button>
      </div>
      <ul className="participant-list">
        {rows.map((member) => {
          const name = neutralizeBidi(names.get(member.memberId) ?? member.displayName);
          const selected = inRoom && props.selectedTaskMemberId === member.memberId;
          const count = props.activeTaskCounts.get(member.memberId) ?? 0;
          const onRowClick = (event: MouseEvent<HTMLLIElement>) => {
            if (!inRoom || (event.target as Element).closest('button, .participant-menu')) return;
            props.onSelectTaskMember(selected ? null : member.memberId);
          };
          return (
            <li
              key={member.memberId}
              className={`participant-row${selected ? ' is-selected' : ''}`}
              aria-current={selected ? 'true' : undefined}
              data-member-id={member.memberId}
              onClick={onRowClick}
              onContextMenu={(event) => {
                if (!inRoom) return;
                event.preventDefault();
                const button = event.currentTarget.querySelector<HTMLElement>('.participant-menu-button');
                if (button) toggleMenu(member.memberId, button, { x: event.clientX, y: event.clientY });
              }}
            >
              <span className="participant-dot" style={{ background: member.color }} aria-hidden="true" />
              <span className="participant-name" title={name}>
                {name}
              </span>
              {inRoom && member.memberId === props.currentMemberId && (
                <span className="participant-self">{text.self}</span>
              )}
              {!member.isConnected ? (
                <span className="participant-mark">{copy.roomReconnecting}</span>
              ) : (
                <>
                  {member.isLeader && <span className="participant-mark">Leader</span>}
                  <span className="participant-mark participant-device">
                    {member.platform === 'desktop' ? 'PC' : 'WEB'}
                  </span>
                </>
              )}
              {inRoom && (
                <span
                  className="participant-tasks"
                  title={`${activeLabel}: ${count}`}
                  aria-label={`${activeLabel}: ${count}`}
                >
                  <TaskGlyph /> {count}
                </span>
              )}
              {inRoom && (
                <button
                  type="button"
                  className="quiet-button participant-menu-button"
                  aria-label={`${pc.menu}: ${name}`}
                  onClick={(event) => toggleMenu(member.memberId, event.currentTarget)}
                >
                  …
                </button>
              )}
            </li>
          );
        })}
      </ul>
      {menu && menuMember && (
        <ParticipantMenu
          anchor={menu.anchor}
          label={`${pc.menu}: ${neutralizeBidi(names.get(menuMember.memberId) ?? menuMember.displayName)}`}
          onClose={() => setMenu(null)}
          entries={entriesFor(menuMember)}
        />
      )}
    </section>
  );
}
