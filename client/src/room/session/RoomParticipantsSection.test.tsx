import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { packagedIndex } from '../../test/packagedIndex';
import { defaultPreferences } from '../../preferences/preferences';
import { copyFor } from '../../text/copy';
import { member, roomState } from '../../test/roomFixtures';
import type { RoomState } from '../types';
import { RoomParticipantsSection } from './RoomParticipantsSection';
import type { RoomSession } from './useRoomSession';

const onMap = (mapId: string, mode: string) =>
  packagedIndex.tasks.filter(
    (t) =>
      t.modes.includes(mode as never) && t.locations.some((l) => l.mapId === mapId && l.modes.includes(mode as never)),
  );
const customsPve = onMap('customs', 'pve')[0].taskId;
const elsewhere = packagedIndex.tasks.find((t) => !t.locations.some((l) => l.mapId === 'customs'))!.taskId;

function renderSection(state: RoomState) {
  const session = {
    roomState: state,
    memberId: 'm1',
    isLeader: true,
    mutedMemberIds: new Set<string>(),
    toggleMemberMute: vi.fn(),
    hiddenTaskMemberIds: new Set<string>(),
    toggleMemberTasks: vi.fn(),
    selectedTaskMemberId: null,
    selectTaskMember: vi.fn(),
    client: { current: null },
    setRoomError: vi.fn(),
  } as unknown as RoomSession;
  const onFeedback = vi.fn();
  render(
    <RoomParticipantsSection
      copy={copyFor('en')}
      platform="browser"
      preferences={{ ...defaultPreferences, language: 'en' }}
      session={session}
      onOpenRoomSettings={vi.fn()}
      onCreateRoom={vi.fn()}
      index={packagedIndex}
      onFeedback={onFeedback}
    />,
  );
  return { session, onFeedback };
}

const rowOf = (id: string) => document.querySelector<HTMLElement>(`[data-member-id="${id}"]`)!;
const openMenu = (id: string) => fireEvent.click(within(rowOf(id)).getByRole('button', { name: /Participant menu/ }));

describe('participants section', () => {
  it("counts only shared tasks of the Room's map and mode", () => {
    renderSection(
      roomState({
        members: [member('m1', 'Ann', { isLeader: true }), member('m2', 'Bo')],
        sharedTasks: [
          { taskId: customsPve, contributors: ['m1', 'm2'] },
          { taskId: elsewhere, contributors: ['m2'] },
        ],
      }),
    );
    expect(within(rowOf('m2')).getByLabelText('Active tasks on this Map: 1')).toBeTruthy();
    expect(screen.getByTitle('Total unique tasks').textContent?.trim()).toBe('1');
    expect(screen.getByTitle('Total tasks').textContent?.trim()).toBe('2');
  });

  it('mutes through the session and acknowledges a report in the chat feedback line', () => {
    const { session, onFeedback } = renderSection(
      roomState({ members: [member('m1', 'Ann', { isLeader: true }), member('m2', 'Bo')] }),
    );
    openMenu('m2');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Mute' }));
    expect(session.toggleMemberMute).toHaveBeenCalledWith('m2');
    openMenu('m2');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Report' }));
    expect(onFeedback).toHaveBeenCalledWith('Report submitted (shown only on this device)');
  });
});
