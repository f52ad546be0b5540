import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { packagedIndex } from '../../test/packagedIndex';
import { copyFor } from '../../text/copy';
import { member, roomState } from '../../test/roomFixtures';
import { RoomSettingsDialog, type RoomSettingsDialogProps } from './RoomSettingsDialog';

function renderDialog(extra: Partial<RoomSettingsDialogProps> = {}) {
  const props: RoomSettingsDialogProps = {
    copy: copyFor('en'),
    state: roomState({ members: [member('m1', 'Ann', { isLeader: true }), member('m2', 'Bo')] }),
    index: packagedIndex,
    uiLanguage: 'en',
    memberId: 'm1',
    inviteUrl: 'https://web.example/?room=INV1',
    blockedMembers: [],
    inviteReissueCooldownUntil: 0,
    inviteReissuePending: false,
    onCopy: vi.fn(async () => true),
    error: '',
    onClose: vi.fn(),
    onSave: vi.fn(),
    onReissue: vi.fn(),
    onShareX: vi.fn(),
    onUnblock: vi.fn(),
    confirm: vi.fn(() => false),
    ...extra,
  };
  render(<RoomSettingsDialog {...props} />);
  return props;
}

describe('Room settings dialog', () => {
  it('a successful copy shows "Copied" and holds it while the button keeps the focus', async () => {
    const props = renderDialog();
    const button = screen.getByRole('button', { name: 'Copy code' });
    button.focus();
    fireEvent.click(button);
    await screen.findByRole('button', { name: 'Copied' }, { timeout: 4000 });
    expect([document.activeElement, button.getAttribute('aria-disabled')]).toEqual([button, 'true']);
    fireEvent.click(button);
    expect(props.onCopy).toHaveBeenCalledTimes(1);
    fireEvent.blur(button);
    expect(button.textContent).toBe('Copy code');
  });

  it('is read-only for members: no save, no reissue, no block list', () => {
    renderDialog({ memberId: 'm2' });
    expect(screen.getByLabelText<HTMLInputElement>('Room name').disabled).toBe(true);
    expect(screen.getByText('Room settings are read-only.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Save' })).toBeNull();
    expect(screen.queryByRole('button', { name: /Reissue invite/ })).toBeNull();
    expect(screen.queryByText('Blocked rejoin')).toBeNull();
  });

  it('the leader saves all five fields; a map change needs consent', () => {
    const props = renderDialog();
    fireEvent.change(screen.getByLabelText('Room name'), { target: { value: '  Dawn  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(props.onSave).toHaveBeenLastCalledWith({
      name: 'Dawn',
      language: 'en',
      maxParticipants: 5,
      mapId: 'customs',
      isPublic: false,
    });
    fireEvent.change(screen.getByLabelText('Map'), { target: { value: 'woods' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(props.confirm).toHaveBeenCalled();
    expect(props.onSave).toHaveBeenCalledTimes(1);
  });

  it('the reissue button counts down during the cooldown and is disabled while pending', () => {
    vi.useFakeTimers();
    try {
      vi.setSystemTime(1_000_000);
      renderDialog({ inviteReissueCooldownUntil: 1_000_000 + 30_000 });
      const button = screen.getByRole<HTMLButtonElement>('button', { name: /Reissue invite/ });
      expect(button.textContent).toBe('Reissue invite (30)');
      expect(button.disabled).toBe(true);
      act(() => {
        vi.advanceTimersByTime(12_000);
      });
      expect(button.textContent).toBe('Reissue invite (18)');
      act(() => {
        vi.advanceTimersByTime(18_000);
      });
      expect([button.textContent, button.disabled]).toEqual(['Reissue invite', false]);
    } finally {
      vi.useRealTimers();
    }
    document.body.innerHTML = '';
    renderDialog({ inviteReissuePending: true });
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Reissuing…' }).disabled).toBe(true);
  });

  it('without a link, copy-link and share are disabled and the placeholder shows', () => {
    renderDialog({ inviteUrl: '' });
    expect(screen.getByLabelText<HTMLInputElement>('Invite URL').placeholder).toBe(
      'Browser deployment URL is not configured',
    );
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Copy URL' }).disabled).toBe(true);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Share on X' }).disabled).toBe(true);
  });

  it('is titled Settings and named with the Room name', () => {
    renderDialog();
    const dialog = screen.getByRole('dialog', { name: 'Settings Night raid' });
    expect(dialog.querySelector('h2')?.textContent).toBe('Settings');
  });

  it('shows member-controlled names without direction controls; the leader edits the Room name as stored', () => {
    const base = roomState({ members: [member('m1', 'Ann', { isLeader: true }), member('m2', 'Bo')] });
    const hostile = { ...base, metadata: { ...base.metadata, name: '\u202Eevil raid' } };
    const blockedMembers = [{ blockId: 'b1', displayName: '\u202EEve\u200B', kickedAt: new Date(0).toISOString() }];
    renderDialog({ state: hostile, blockedMembers });
    expect(screen.getByLabelText<HTMLInputElement>('Room name').value).toBe('\u202Eevil raid');
    expect(screen.getByRole('dialog', { name: 'Settings evil raid' })).toBeTruthy();
    expect(screen.getByText('Eve')).toBeTruthy();
    document.body.innerHTML = '';
    renderDialog({ state: hostile, memberId: 'm2' });
    expect(screen.getByLabelText<HTMLInputElement>('Room name').value).toBe('evil raid');
  });

  it.each([
    ['en', '10:05 PM'],
    ['ja', '22:05'],
  ] as const)('lists blocked members with the kick time in %s and an unblock button', (uiLanguage, shown) => {
    const kickedAt = new Date(2026, 0, 1, 22, 5).toISOString();
    const props = renderDialog({
      uiLanguage,
      copy: copyFor(uiLanguage),
      blockedMembers: [{ blockId: 'b1', displayName: 'Eve', kickedAt }],
    });
    expect(screen.getByText('Eve').parentElement?.textContent).toContain(shown);
    fireEvent.click(screen.getByRole('button', { name: uiLanguage === 'en' ? 'Unblock' : '解除' }));
    expect(props.onUnblock).toHaveBeenCalledWith('b1');
  });
});
