import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { copyFor } from '../../text/copy';
import { browserProfile, desktopProfile } from '../../platform/platform';
import { defaultPreferences, normalizePreferences, type LocalPreferences } from '../../preferences/preferences';
import type { AppUpdateCheck } from '../../update/appUpdateCheck';
import { defaultNativeLocalState } from '../../scanner/nativeLocalState';
import { NO_FOLDERS } from '../../scanner/useNativeIntegration';
import { markerPreviewSize } from './MarkerPreview';
import { shortFolderLabel } from './folderLabel';
import { SettingsDialog, type SettingsDialogProps } from './SettingsDialog';
import { SupportDialog } from './SupportDialog';

const update: AppUpdateCheck = {
  kind: 'none',
  status: 'idle',
  checkedAt: null,
  checkNow: () => undefined,
  configured: false,
  roomConnected: false,
};

function renderDialog(extra: Partial<SettingsDialogProps> = {}) {
  const props: SettingsDialogProps = {
    copy: copyFor('en'),
    preferences: { ...defaultPreferences, language: 'en' },
    capabilities: desktopProfile,
    update,
    tab: 'profile',
    onTab: vi.fn(),
    onClose: vi.fn(),
    onSave: vi.fn(),
    nativeState: defaultNativeLocalState,
    discoveredFolders: NO_FOLDERS,
    nativeFeedbackText: '',
    chooseFolder: vi.fn(async () => undefined),
    applyFolderSelection: vi.fn(),
    runLogsScan: vi.fn(),
    dataIndexStatusText: 'Using local data',
    mapDataRevision: 'map-1',
    taskDataRevision: 'task-1',
    dataUpdateEnabled: true,
    onDataUpdate: vi.fn(),
    testSound: vi.fn(),
    ...extra,
  };
  const view = render(<SettingsDialog {...props} />);
  return { props, view };
}

const saved = (props: SettingsDialogProps): LocalPreferences => vi.mocked(props.onSave).mock.calls[0][0];

describe('profile tab', () => {
  it('keeps 20 characters of a typed name and blocks Save while the name is invalid', () => {
    const { props } = renderDialog();
    const name = screen.getByLabelText('Display name');
    fireEvent.change(name, { target: { value: 'x'.repeat(25) } });
    expect((name as HTMLInputElement).value).toHaveLength(20);
    fireEvent.change(name, { target: { value: '' } });
    expect(screen.getByText('Display name must be 2–20 characters')).toBeTruthy();
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Save' }).disabled).toBe(true);
    fireEvent.change(name, { target: { value: '  Ann  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(saved(props).displayName).toBe('Ann');
    expect(props.onClose).toHaveBeenCalled();
  });

  it('shows the working copy language in its own labels before Save, the stored one elsewhere', () => {
    renderDialog({ copy: copyFor('ja'), preferences: { ...defaultPreferences, language: 'ja' } });
    fireEvent.change(screen.getByLabelText('表示言語'), { target: { value: 'en' } });
    expect(screen.getByRole('tab', { name: 'Terms / Privacy' })).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'プロフィール' })).toBeTruthy();
  });
});

describe('display tab', () => {
  it('takes a typed label value as typed and leaves clamping to the store', () => {
    const { props } = renderDialog({ tab: 'map' });
    fireEvent.change(screen.getByLabelText('Pin Font size', { exact: true }), { target: { value: '30' } });
    // Not a number: the working copy keeps its value.
    fireEvent.change(screen.getByLabelText('Task Maximum characters'), { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(saved(props).pinLabelFont).toBe(30);
    expect(saved(props).taskLabelMaxLength).toBe(defaultPreferences.taskLabelMaxLength);
    expect(normalizePreferences(saved(props)).pinLabelFont).toBe(24);
  });
});

describe('integration tab', () => {
  it('holds only the Windows-app panel in a browser', () => {
    renderDialog({ tab: 'pc-eft', capabilities: browserProfile });
    expect(screen.queryByRole('button', { name: 'Choose folder' })).toBeNull();
  });

  it('mirrors a chosen folder into the working copy so Save keeps it', async () => {
    const chooseFolder = vi.fn(async () => '/games/shots');
    const { props } = renderDialog({ tab: 'pc-eft', chooseFolder });
    await act(async () => {
      fireEvent.click(screen.getAllByRole('button', { name: 'Choose folder' })[0]);
    });
    expect(chooseFolder).toHaveBeenCalledWith('screenshots', '');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(saved(props).screenshotFolder).toBe('/games/shots');
  });

  it('applies a detected folder at once and offers the log scan once a logs folder is set', () => {
    const { props } = renderDialog({
      tab: 'pc-eft',
      discoveredFolders: { screenshots: [], logs: [{ path: 'C:\\Games\\EFT\\Logs' }] },
      nativeFeedbackText: 'The folder could not be read',
    });
    expect(screen.queryByRole('button', { name: 'Update Task from logs' })).toBeNull();
    fireEvent.change(screen.getByLabelText('Logs folder: Detected folder'), {
      target: { value: 'C:\\Games\\EFT\\Logs' },
    });
    expect(props.applyFolderSelection).toHaveBeenCalledWith('logs', 'C:\\Games\\EFT\\Logs');
    fireEvent.click(screen.getByRole('button', { name: 'Update Task from logs' }));
    expect(props.runLogsScan).toHaveBeenCalled();
    expect(screen.getByText('The folder could not be read')).toBeTruthy();
  });
});

describe('data tab', () => {
  it.each([
    [true, false],
    [false, true],
  ])('Update enabled=%s is disabled=%s', (enabled, disabled) => {
    const { props } = renderDialog({ tab: 'data', dataUpdateEnabled: enabled });
    const button = screen.getByRole<HTMLButtonElement>('button', { name: 'Update' });
    expect(button.disabled).toBe(disabled);
    fireEvent.click(button);
    expect(vi.mocked(props.onDataUpdate).mock.calls.length).toBe(enabled ? 1 : 0);
    expect(screen.getByText('Using local data')).toBeTruthy();
    expect(screen.getByText('Map Revision: map-1')).toBeTruthy();
  });

  it('shows the update section and the browser download panel in the unsaved language', () => {
    const { props, view } = renderDialog({
      copy: copyFor('ja'),
      preferences: { ...defaultPreferences, language: 'ja' },
      capabilities: browserProfile,
    });
    fireEvent.change(screen.getByLabelText('表示言語'), { target: { value: 'en' } });
    view.rerender(<SettingsDialog {...props} tab="data" />);
    expect(screen.getByRole('region', { name: 'App updates' })).toBeTruthy();
    view.rerender(<SettingsDialog {...props} tab="pc-eft" />);
    expect(screen.getByRole('button', { name: 'Windows app only' })).toBeTruthy();
  });
});

describe('screenshot delete', () => {
  it.each([
    ['no folder', '', 5, false, true],
    ['no screenshots', '/shots', 0, false, true],
    ['a clean-up under way', '/shots', 5, true, true],
    ['folder and screenshots', '/shots', 5, false, false],
  ])('%s: disabled=%s', (_name, folder, count, running, disabled) => {
    const start = vi.fn();
    renderDialog({
      tab: 'pc-eft',
      preferences: { ...defaultPreferences, language: 'en', screenshotFolder: folder },
      nativeState: { ...defaultNativeLocalState, screenshotCount: count },
      cleanup: { running, start },
    });
    const button = screen.getByRole<HTMLButtonElement>('button', { name: 'Delete' });
    expect(button.disabled).toBe(disabled);
    fireEvent.click(button);
    expect(start).toHaveBeenCalledTimes(disabled ? 0 : 1);
  });
});

describe('chat tab', () => {
  it('shows the filled slots, adds the first empty one and keys slot 10 as 0', () => {
    const quickMessages = ['Go', '', 'Wait', '', '', '', '', '', '', ''];
    const { props } = renderDialog({
      tab: 'chat',
      preferences: { ...defaultPreferences, language: 'en', quickMessages },
    });
    expect(screen.getAllByRole('textbox').map((box) => box.getAttribute('aria-label'))).toEqual([
      'Quick messages 1',
      'Quick messages 3',
    ]);
    fireEvent.click(screen.getByRole('button', { name: '＋ Add' }));
    expect(screen.getByLabelText('Quick messages 2')).toBeTruthy();
    for (let i = 0; i < 7; i += 1) fireEvent.click(screen.getByRole('button', { name: '＋ Add' }));
    expect(screen.getByText('0')).toBeTruthy();
    expect(screen.getByRole<HTMLButtonElement>('button', { name: '＋ Add' }).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Quick messages 10'), { target: { value: 'y'.repeat(50) } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(saved(props).quickMessages[9]).toBe('y'.repeat(40));
  });
});

describe('sound tab', () => {
  it('test buttons call the stored-settings player while the working copy turns sounds off', () => {
    const { props } = renderDialog({ tab: 'se' });
    fireEvent.click(screen.getByLabelText('Enable sound effects'));
    fireEvent.click(screen.getByRole('button', { name: 'Test warning sound' }));
    expect(props.testSound).toHaveBeenCalledWith('warning');
  });

  it('labels the volume slider and shows its value as a percentage', () => {
    renderDialog({ tab: 'se', preferences: { ...defaultPreferences, language: 'en', seVolume: 0.35 } });
    const slider = screen.getByRole('slider', { name: 'Volume' });
    expect(slider.closest('.settings-volume')?.textContent).toBe('Volume35%');
    fireEvent.change(slider, { target: { value: '0.8' } });
    expect(slider.closest('.settings-volume')?.textContent).toBe('Volume80%');
  });
});

describe('shortFolderLabel', () => {
  it.each([
    ['C:\\Users\\me\\Pictures\\Escape from Tarkov', '…\\Pictures\\Escape from Tarkov'],
    ['D:\\Logs', 'D:\\Logs'],
    ['C:\\\\Games\\\\EFT', '…\\Games\\EFT'],
    ['/home/me/shots', '…\\me\\shots'],
    ['', ''],
  ])('%s -> %s', (path, label) => expect(shortFolderLabel(path)).toBe(label));
});

describe('support dialog', () => {
  it('reports a failed open and clears the line on the next press', async () => {
    const open = vi.fn().mockRejectedValueOnce(new Error('no browser')).mockResolvedValueOnce(undefined);
    render(
      <SupportDialog
        copy={copyFor('en')}
        onClose={vi.fn()}
        destination="https://support.halvane.example/"
        open={open}
      />,
    );
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Support' }));
    });
    expect(screen.getByRole('status').textContent).toBe('The external browser could not be opened.');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Support' }));
    });
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('says so when no destination is configured', () => {
    render(<SupportDialog copy={copyFor('ja')} onClose={vi.fn()} destination="" />);
    expect(screen.getByText('支援先未設定')).toBeTruthy();
    expect(screen.getByRole('button', { name: '今はしない' })).toBeTruthy();
  });
});

describe('attributions tab', () => {
  it('sends link clicks through the outside-page gate instead of navigating', async () => {
    const { ExternalLink } = await import('./AttributionsTab');
    const open = vi.fn(async () => undefined);
    render(
      <ExternalLink href="https://creativecommons.org/licenses/by-nc-sa/4.0/" open={open}>
        License
      </ExternalLink>,
    );
    const link = screen.getByRole('link', { name: 'License' });
    expect(link.getAttribute('rel')).toBe('noopener noreferrer');
    expect(fireEvent.click(link)).toBe(false);
    expect(open).toHaveBeenCalledWith('https://creativecommons.org/licenses/by-nc-sa/4.0/');
  });

  it('renders both credit cards with the pinned revision shortened', () => {
    renderDialog({ tab: 'rights' });
    expect(screen.getByText('Illustrated maps')).toBeTruthy();
    expect(screen.getByText('Aerial maps and map tiles')).toBeTruthy();
    const code = document.querySelector('.credit-card code')!;
    expect(code.textContent).toHaveLength(12);
  });
});

describe('marker appearance', () => {
  it('sets every size at once, shows Mixed after one row differs, and resets to the defaults', () => {
    const { props } = renderDialog({ tab: 'map' });
    const all = screen.getByLabelText<HTMLSelectElement>('All pin sizes');
    fireEvent.change(all, { target: { value: '120' } });
    fireEvent.change(screen.getByLabelText('Enemy Size'), { target: { value: '50' } });
    expect(all.value).toBe('');
    expect(screen.getByText('Mixed')).toBeTruthy();
    expect(document.querySelector('[data-marker-kind="pin"] input[type="color"]')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(saved(props).markerAppearance.enemy.sizePercent).toBe(50);
    expect(saved(props).markerAppearance.task.sizePercent).toBe(120);
  });

  it('previews each kind with its map glyph in its colour at the reduced size', () => {
    renderDialog({ tab: 'map', preferences: { ...defaultPreferences, language: 'en', color: '#123456' } });
    const preview = (kind: string) =>
      document.querySelector(`[data-marker-kind="${kind}"] .marker-preview`) as HTMLElement;
    expect(preview('spawn-boss').querySelector('svg')?.getAttribute('data-map-glyph')).toBe('boss');
    expect(preview('extract-co-op').querySelector('svg')?.getAttribute('data-map-glyph')).toBe('extract');
    expect(preview('self-position').querySelector('svg')?.getAttribute('data-map-glyph')).toBe('self-position');
    expect(preview('self-position').style.color).toBe('rgb(18, 52, 86)');
    fireEvent.change(screen.getByLabelText('Enemy Size'), { target: { value: '150' } });
    expect(preview('enemy').getAttribute('data-preview-size')).toBe('27.3');
  });

  it.each([
    ['self-position', 100, 44.2],
    ['extract-pmc', 100, 22.1],
    ['task', 50, 9.1],
  ] as const)('preview of %s at %i %% is %f px', (kind, percent, size) => {
    expect(markerPreviewSize(kind, percent)).toBe(size);
  });
});

describe('Character chooser', () => {
  it('stores the chosen candidate per mode and an empty choice for Not selected', () => {
    const patchNativeState = vi.fn();
    const nativeState = {
      ...defaultNativeLocalState,
      logsProfiles: [
        { candidateKey: 'p1:pvp', mode: 'pvp', label: 'Profile …1a2b', lastSelectedAt: '2026-01-01T10:00:00Z' },
      ],
      selectedProfilesByMode: { pvp: 'p1:pvp' },
    };
    renderDialog({
      tab: 'pc-eft',
      nativeState,
      patchNativeState,
      preferences: { ...defaultPreferences, language: 'en', logsFolder: '/logs' },
    });
    const select = screen.getByLabelText<HTMLSelectElement>('PvP Character');
    expect(select.value).toBe('p1:pvp');
    expect(select.getAttribute('aria-describedby')).toBe('profile-evidence-pvp');
    fireEvent.change(select, { target: { value: '' } });
    expect(patchNativeState).toHaveBeenCalledWith({ selectedProfilesByMode: { pvp: '' } });
  });
});
