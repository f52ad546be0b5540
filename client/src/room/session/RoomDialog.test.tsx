import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { packagedIndex } from '../../test/packagedIndex';
import { copyFor } from '../../text/copy';
import { RoomDialog, type RoomDialogProps } from './RoomDialog';

function renderDialog(extra: Partial<RoomDialogProps> = {}) {
  const props: RoomDialogProps = {
    kind: 'create',
    copy: copyFor('en'),
    index: packagedIndex,
    currentMapId: 'customs',
    currentMode: 'pvp',
    language: 'en',
    error: '',
    onClose: vi.fn(),
    onCreate: vi.fn(),
    onJoin: vi.fn(),
    ...extra,
  };
  render(<RoomDialog {...props} />);
  return props;
}

const nameField = () => screen.getByLabelText<HTMLInputElement>('Room name');
const woods = () => packagedIndex.mapManifests.find((map) => map.id === 'woods')!;

describe('create dialog', () => {
  it('proposes a name that follows mode and map until the user types', () => {
    renderDialog();
    expect(nameField().value).toBe('[PvP][EN]Customs');
    fireEvent.change(screen.getByLabelText('MODE'), { target: { value: 'pve' } });
    expect(nameField().value).toBe('[PvE][EN]Customs');
    fireEvent.change(nameField(), { target: { value: 'Night raid' } });
    fireEvent.change(screen.getByLabelText('Map'), { target: { value: 'woods' } });
    expect(nameField().value).toBe('Night raid');
  });

  it('clamps the participant count and sends the form with the index revisions', () => {
    const props = renderDialog();
    const max = screen.getByLabelText<HTMLInputElement>('Maximum participants');
    fireEvent.change(max, { target: { value: '25' } });
    expect(max.value).toBe('20');
    fireEvent.change(max, { target: { value: '' } });
    expect(max.value).toBe('2');
    fireEvent.change(screen.getByLabelText('Map'), { target: { value: 'woods' } });
    fireEvent.click(screen.getByLabelText('Public'));
    fireEvent.click(screen.getByRole('button', { name: 'Create room' }));
    expect(props.onCreate).toHaveBeenCalledWith({
      name: `[PvP][EN]${woods().displayName}`,
      mapId: 'woods',
      mode: 'pvp',
      language: 'en',
      maxParticipants: 2,
      isPublic: true,
      mapDataRevision: packagedIndex.mapDataRevision,
      taskDataRevision: packagedIndex.taskDataRevision,
    });
  });

  it('an invalid name disables the submit', () => {
    const props = renderDialog();
    fireEvent.change(nameField(), { target: { value: 'x' } });
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Create room' }).disabled).toBe(true);
    expect(screen.queryByText('2～40文字')).toBeNull();
    // Enter in the field is the attempt the disabled button cannot be: the rule shows.
    fireEvent.keyDown(nameField(), { key: 'Enter' });
    expect(screen.getByText('2～40文字').className).toBe('field-error');
    fireEvent.change(nameField(), { target: { value: 'xy' } });
    expect(screen.queryByText('2～40文字')).toBeNull();
    expect(props.onCreate).not.toHaveBeenCalled();
  });
});

describe('join dialog', () => {
  it('sends the text as typed and shows the Room error', () => {
    const props = renderDialog({ kind: 'join', error: 'Room could not be found' });
    const submit = screen.getByRole<HTMLButtonElement>('button', { name: 'Join room' });
    expect(submit.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Room code'), { target: { value: ' abc ' } });
    fireEvent.click(submit);
    expect(props.onJoin).toHaveBeenCalledWith(' abc ');
    expect(screen.getByRole('alert').textContent).toBe('Room could not be found');
  });

  it('a primary press on the backdrop closes it', () => {
    const props = renderDialog({ kind: 'join' });
    fireEvent.pointerDown(document.querySelector('.modal-backdrop')!, { button: 0 });
    expect(props.onClose).toHaveBeenCalled();
  });
});
