import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { copyFor } from '../../text/copy';
import { ParticipantMenuText } from '../../text/participantMenuText';
import { KickConfirmDialog } from './MemberDialogs';

describe('kick confirmation', () => {
  it('names the member without direction controls and confirms with the block choice', () => {
    const onConfirm = vi.fn();
    render(
      <KickConfirmDialog
        copy={copyFor('en')}
        participantCopy={ParticipantMenuText.en}
        memberName={'\u202EMallory\u2066'}
        onCancel={() => {}}
        onConfirm={onConfirm}
      />,
    );
    expect(screen.getByRole('dialog', { name: 'Kick' }).querySelector('.kick-member-name')?.textContent).toBe(
      'Mallory',
    );
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: 'Kick' }));
    expect(onConfirm).toHaveBeenCalledWith(false);
  });
});
