import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { member, pin, roomState } from '../test/roomFixtures';
import { FakeSocket } from '../test/roomTestDoubles';
import type { SelectionTarget } from '../map/mapTypes';
import { copyFor } from '../text/copy';
import { DisplayPanel } from './DisplayPanel';
import { preferences, revisions, storedPosition, TASK, workspace } from '../test/workspaceHarness';

beforeEach(() => FakeSocket.reset());
afterEach(cleanup);

const state = roomState({
  metadata: { ...roomState().metadata, ...revisions },
  members: [member('m1', 'Ann', { isLeader: true, color: '#aa0000' }), member('m2', 'Bo', { color: '#00aa00' })],
  manualPins: [
    pin('mine', { ownerMemberId: 'm1', memo: 'mine' }),
    pin('theirs', { ownerMemberId: 'm2', memo: 'theirs' }),
  ],
  sharedTasks: [{ taskId: TASK, contributors: ['m2'] }],
  selfPositions: [
    { memberId: 'm1', ...storedPosition },
    {
      memberId: 'm2',
      mapId: 'customs',
      coordinate: { x: 1, y: 2 },
      direction: { x: 0, z: 1, yawDegrees: 30 },
      updatedAt: storedPosition.updatedAt,
    },
  ],
});

/** The display panel of a joined Room member whose own capture is shot-1, with one selection. */
function panel(kind: 'local' | 'room', selection: SelectionTarget) {
  const { result } = workspace(kind, state, 'shot-1');
  act(() => result.current.pick.setSelection(selection));
  const { source, view, pick } = result.current;
  render(
    <DisplayPanel
      source={source}
      view={view}
      selection={pick.selection}
      preferences={preferences}
      copy={copyFor('en')}
      records={[]}
      catalog={[]}
      onSelectTask={() => {}}
      onTransitionTask={() => {}}
      onCloseSelection={() => {}}
    />,
  );
  return document.querySelector('.selection-card');
}

describe('the selection card in a Room', () => {
  it.each<[string, boolean, string]>([
    ['the own pin', false, 'mine'],
    ['another member’s pin', true, 'theirs'],
  ])('%s: memo read-only %s, deleting still offered', (_name, readOnly, pinId) => {
    const card = panel('room', { kind: 'manual-pin', id: pinId });
    const memo = screen.getByLabelText<HTMLTextAreaElement>('Memo');
    expect(memo.readOnly).toBe(readOnly);
    expect(memo.value).toBe(pinId);
    expect(card!.querySelector('.selection-owner')!.textContent).toBe(pinId === 'mine' ? 'Ann' : 'Bo');
    expect(screen.getByRole('button', { name: 'Delete selection' })).toBeTruthy();
  });

  it.each<[string, string, string, string | null]>([
    ['the own captured position reads as shared', 'm1', 'Ann', 'Shared with the Room'],
    ['another member’s position has no share line', 'm2', 'Bo', null],
  ])('%s', (_name, memberId, name, status) => {
    const card = panel('room', { kind: 'self-position', id: memberId })!;
    expect(card.textContent).toContain('Current position');
    expect(card.textContent).toContain(name);
    expect(card.querySelector('[role="status"]')?.textContent ?? null).toBe(status);
  });

  it('a shared task names who shares it; LOCAL names nobody', () => {
    expect(panel('room', { kind: 'task', id: TASK })!.textContent).toContain('Shared by: Bo');
    cleanup();
    FakeSocket.reset();
    expect(panel('local', { kind: 'task', id: TASK })!.textContent).not.toContain('Shared by');
  });

  it('an extract lists the sources of its requirement', () => {
    const { result } = workspace('local');
    const extract = result.current.source.index.extractPoints.find(
      (p) => p.mapId === 'customs' && p.references?.wikiEnUrl,
    )!;
    cleanup();
    const card = panel('local', { kind: 'extract', id: extract.extractId })!;
    expect(card.querySelector('nav[aria-label="Requirement sources"]')).not.toBeNull();
  });
});
