import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { copyFor } from '../../text/copy';
import type { ChatMessage } from '../../preferences/memoMessages';
import { ChatPanel, type ChatPanelProps } from './ChatPanel';

const message = (id: string, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  messageId: id,
  text: `text ${id}`,
  authorName: `author ${id}`,
  createdAt: '2026-01-02T10:00:00Z',
  kind: 'user',
  ...extra,
});

function renderPanel(extra: Partial<ChatPanelProps> = {}) {
  const props: ChatPanelProps = {
    ownColor: '#123456',
    authorColors: new Map([['m1', '#aa0000']]),
    copy: copyFor('en'),
    language: 'en',
    messages: [],
    draft: '',
    reference: null,
    feedback: '',
    quickMessages: ['Go', '', 'Hold', '', '', '', '', '', '', 'Tenth'],
    mutedMemberIds: new Set(),
    onDraftChange: vi.fn(),
    onRemoveReference: vi.fn(),
    onReferenceClick: vi.fn(),
    onSend: vi.fn(),
    onQuickMessage: vi.fn(),
    onClear: vi.fn(),
    ...extra,
  };
  return { props, ...render(<ChatPanel {...props} />) };
}

describe('ChatPanel', () => {
  it('shows the LOCAL memo with its empty text, heading tag and disabled buttons', () => {
    renderPanel();
    expect(screen.getByRole('log').textContent).toBe('No messages yet.');
    expect(screen.getByText('LOCAL MEMO')).toBeTruthy();
    expect(screen.getByPlaceholderText('Write a memo…')).toBeTruthy();
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Send' }).disabled).toBe(true);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Delete all memo' }).disabled).toBe(true);
  });

  it('in a Room hides muted members, colours authors and offers no memo deletion', () => {
    const { rerender, props } = renderPanel({
      room: true,
      onClear: undefined,
      messages: [
        message('a', { memberId: 'm1' }),
        message('b', { memberId: 'm2', sound: 'warning' }),
        message('s', { kind: 'system', memberId: null }),
      ],
      mutedMemberIds: new Set(['m1']),
    });
    expect(screen.getByText('ROOM CHAT')).toBeTruthy();
    expect(screen.queryByText('text a')).toBeNull();
    expect(screen.getByText('<♪>').getAttribute('title')).toBe('Quick message with sound');
    expect(screen.queryByRole('button', { name: 'Delete all memo' })).toBeNull();
    const dots = () =>
      Array.from(document.querySelectorAll<HTMLElement>('.chat-dot')).map((dot) => dot.style.backgroundColor);
    expect(dots()).toEqual(['rgb(113, 132, 127)']);
    rerender(<ChatPanel {...props} mutedMemberIds={new Set()} />);
    expect(screen.getByText('text a')).toBeTruthy();
    expect(dots()).toEqual(['rgb(170, 0, 0)', 'rgb(113, 132, 127)']);
  });

  it('sends with Enter but not with Shift+Enter or during composition, and sends a bare reference', () => {
    const reference = { kind: 'task', objectId: 't1', label: 'Delivery' } as const;
    const { props } = renderPanel({ draft: '   ', reference });
    const field = screen.getByPlaceholderText('Write a memo…');
    fireEvent.keyDown(field, { key: 'Enter', shiftKey: true });
    fireEvent.keyDown(field, { key: 'Enter', keyCode: 229 });
    expect(props.onSend).not.toHaveBeenCalled();
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(props.onSend).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(props.onRemoveReference).toHaveBeenCalled();
  });

  it('cuts pasted text to 200 characters', () => {
    const { props } = renderPanel();
    fireEvent.change(screen.getByPlaceholderText('Write a memo…'), { target: { value: 'x'.repeat(250) } });
    expect(props.onDraftChange).toHaveBeenCalledWith('x'.repeat(200));
  });

  it.each([
    ['1', {}, 0],
    ['0', {}, 9],
    ['2', {}, null],
    ['3', { ctrlKey: true }, null],
  ])('digit key %s %j sends slot %s', (key, modifiers, slot) => {
    const { props } = renderPanel();
    const event = new KeyboardEvent('keydown', { key, cancelable: true, ...modifiers });
    window.dispatchEvent(event);
    if (slot === null) expect(props.onQuickMessage).not.toHaveBeenCalled();
    else expect(props.onQuickMessage).toHaveBeenCalledWith(slot);
    expect(event.defaultPrevented).toBe(slot !== null);
  });

  it('lets digits typed in the text field reach the field', () => {
    const { props } = renderPanel();
    const field = screen.getByPlaceholderText('Write a memo…');
    field.focus();
    fireEvent.keyDown(field, { key: '1' });
    expect(props.onQuickMessage).not.toHaveBeenCalled();
  });

  it('shows quick-message buttons for filled slots and a reference button on messages', () => {
    const reference = { kind: 'manual-pin', objectId: 'p1', mapId: 'customs', label: 'Ann · pin' } as const;
    const { props } = renderPanel({ messages: [message('a', { reference })], feedback: 'Pin does not exist' });
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(
      expect.arrayContaining(['Go', 'Hold', 'Tenth']),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Hold' }));
    expect(props.onQuickMessage).toHaveBeenCalledWith(2);
    fireEvent.click(screen.getByRole('button', { name: '↗ Ann · pin' }));
    expect(props.onReferenceClick).toHaveBeenCalledWith(reference);
    expect(screen.getByText('Pin does not exist')).toBeTruthy();
  });
});
