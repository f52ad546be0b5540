import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { copyFor, participantCopyFor } from '../../text/copy';
import { member } from '../../test/roomFixtures';
import { ParticipantsPanel, type ParticipantsPanelProps } from './ParticipantsPanel';

function renderPanel(extra: Partial<ParticipantsPanelProps> = {}) {
  const props: ParticipantsPanelProps = {
    copy: copyFor('en'),
    language: 'en',
    platform: 'browser',
    participantCopy: participantCopyFor('en'),
    displayName: 'Ann',
    color: '#123456',
    members: [
      member('m1', 'Ann', { isLeader: true }),
      member('m2', 'Bo', { platform: 'desktop' }),
      member('m3', 'Cy', { isConnected: false, isLeader: false }),
    ],
    currentMemberId: 'm1',
    isLeader: true,
    mutedMemberIds: new Set(),
    hiddenTaskMemberIds: new Set(['m2']),
    onToggleMemberTasks: vi.fn(),
    selectedTaskMemberId: null,
    activeTaskCounts: new Map([['m2', 3]]),
    taskTotals: { uniqueCount: 4, totalCount: 5 },
    onSelectTaskMember: vi.fn(),
    onResetRoom: vi.fn(),
    onOpenRoomSettings: vi.fn(),
    onCreateRoom: vi.fn(),
    onEditSelf: vi.fn(),
    onMute: vi.fn(),
    onReport: vi.fn(),
    onKick: vi.fn(),
    ...extra,
  };
  render(<ParticipantsPanel {...props} />);
  return props;
}

const rowOf = (id: string) => document.querySelector<HTMLElement>(`[data-member-id="${id}"]`)!;
const menuItems = () =>
  within(screen.getByRole('menu'))
    .getAllByRole('menuitem')
    .map((item) => item.textContent);

describe('participants panel', () => {
  it('numbers repeated names in state order', () => {
    renderPanel({ members: [member('a', 'Sam'), member('b', 'Sam'), member('c', 'Sam')], currentMemberId: 'a' });
    expect(['a', 'b', 'c'].map((id) => rowOf(id).querySelector('.participant-name')!.textContent)).toEqual([
      'Sam',
      'Sam（1）',
      'Sam（2）',
    ]);
  });

  it('shows marks by connection, leadership and platform', () => {
    renderPanel();
    const marks = (id: string) => [...rowOf(id).querySelectorAll('.participant-mark')].map((mark) => mark.textContent);
    expect(marks('m1')).toEqual(['Leader', 'WEB']);
    expect(marks('m2')).toEqual(['PC']);
    expect(marks('m3')).toEqual(['Reconnecting…']);
    expect(rowOf('m1').querySelector('.participant-self')?.textContent).toBe('Self');
    expect(within(rowOf('m2')).getByLabelText('Active tasks on this Map: 3')).toBeTruthy();
  });

  it("counts tasks with the map's task glyph", () => {
    renderPanel();
    const taskGlyphs = (root: Element) => root.querySelectorAll('svg[data-map-glyph="task"]').length;
    expect(taskGlyphs(rowOf('m2').querySelector('.participant-tasks')!)).toBe(1);
    expect(taskGlyphs(document.querySelector('.participants-heading')!)).toBe(2);
    expect(document.querySelector('.participants-heading')!.textContent).not.toContain('◆');
  });

  it.each([
    ['the leader on another member', true, 'm2', ['Show tasks', 'Mute', 'Kick', 'Report']],
    ['a member on another member', false, 'm3', ['Hide tasks', 'Mute', 'Report']],
    ['the leader on the own row', true, 'm1', ['Edit Room profile', 'Reset pins']],
    ['a member on the own row', false, 'm1', ['Edit Room profile']],
  ])('menu of %s', (_name, isLeader, id, expected) => {
    renderPanel({ isLeader });
    fireEvent.click(within(rowOf(id)).getByRole('button', { name: /^Participant menu: / }));
    expect(menuItems()).toEqual(expected);
  });

  it('an entry closes the menu, then acts', () => {
    const props = renderPanel();
    fireEvent.click(within(rowOf('m2')).getByRole('button', { name: 'Participant menu: Bo' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Kick' }));
    expect(props.onKick).toHaveBeenCalledWith('m2');
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('a row click selects the member, and again clears it', () => {
    const first = renderPanel();
    fireEvent.click(rowOf('m2'));
    expect(first.onSelectTaskMember).toHaveBeenLastCalledWith('m2');
    document.body.innerHTML = '';
    const second = renderPanel({ selectedTaskMemberId: 'm2' });
    expect([rowOf('m2').getAttribute('aria-current'), rowOf('m2').classList.contains('is-selected')]).toEqual([
      'true',
      true,
    ]);
    fireEvent.click(rowOf('m2'));
    expect(second.onSelectTaskMember).toHaveBeenLastCalledWith(null);
  });

  it('outside a Room lists the user alone and offers creating a Room', () => {
    const props = renderPanel({ members: null, currentMemberId: null, isLeader: false });
    expect(document.querySelectorAll('.participant-row')).toHaveLength(1);
    expect(rowOf('local').querySelector('.participant-name')!.textContent).toBe('Ann');
    expect(screen.queryByRole('button', { name: /Participant menu/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Create room' }));
    expect(props.onCreateRoom).toHaveBeenCalled();
  });
});

describe('participant menu keys', () => {
  it('focuses the first entry, wraps with the arrows, and Escape returns to the anchor', () => {
    renderPanel();
    const anchor = within(rowOf('m2')).getByRole('button', { name: 'Participant menu: Bo' });
    fireEvent.click(anchor);
    const items = within(screen.getByRole('menu')).getAllByRole('menuitem');
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(items[0], { key: 'ArrowUp' });
    expect(document.activeElement).toBe(items.at(-1));
    fireEvent.keyDown(items.at(-1)!, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(items[0], { key: 'End' });
    expect(document.activeElement).toBe(items.at(-1));
    fireEvent.keyDown(items.at(-1)!, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(anchor);
  });

  it('a press outside closes it', () => {
    renderPanel();
    fireEvent.click(within(rowOf('m2')).getByRole('button', { name: 'Participant menu: Bo' }));
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
