import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { currentTermsVersion } from '../../preferences/preferences';
import { browserProfile, desktopProfile, type PlatformProfile } from '../../platform/platform';
import { defaultPreferences, type LocalPreferences } from '../../preferences/preferences';
import { defaultNativeLocalState, type NativeLocalState } from '../../scanner/nativeLocalState';
import { SetupWizardMount } from './SetupWizardMount';

const chooseFolder = vi.fn();
const applyFolderSelection = vi.fn();

const nativeState: NativeLocalState = {
  ...defaultNativeLocalState,
  logsProfiles: [
    {
      candidateKey: '6207884e3781a1dda49a7e22:pve',
      profileKey: '6207884e3781a1dda49a7e22',
      label: 'Profile …8293',
      mode: 'pve',
      lastSelectedAt: '2024-05-01T16:00:03Z',
    },
  ] as NativeLocalState['logsProfiles'],
};

function Harness({
  profile,
  patches,
  logsFolder = '',
  nativePatches = [],
}: {
  profile: PlatformProfile;
  patches: Partial<LocalPreferences>[];
  logsFolder?: string;
  nativePatches?: Partial<NativeLocalState>[];
}) {
  const [preferences, setPreferences] = useState<LocalPreferences>({
    ...defaultPreferences,
    language: 'en',
    displayName: '',
    logsFolder,
    setupCompleted: false,
    termsAccepted: false,
  });
  const [setupOpen, setSetupOpen] = useState(true);
  const [setupStep, setSetupStep] = useState(1);
  const [setupTermsAccepted, setSetupTermsAccepted] = useState(false);
  return (
    <>
      {!setupOpen && <p>workspace</p>}
      <SetupWizardMount
        profile={profile}
        preferences={preferences}
        updatePreferences={(patch) => {
          patches.push(patch);
          setPreferences((current) => ({ ...current, ...patch }));
        }}
        ui={{ setupOpen, setSetupOpen, setupStep, setSetupStep, setupTermsAccepted, setSetupTermsAccepted }}
        discoveredFolders={{ screenshots: [], logs: [{ path: 'C:\\Games\\EFT\\Logs' }] }}
        chooseFolder={chooseFolder}
        applyFolderSelection={applyFolderSelection}
        nativeState={nativeState}
        patchNativeState={(patch) => nativePatches.push(patch)}
      />
    </>
  );
}

const button = (name: string) => screen.getByRole<HTMLButtonElement>('button', { name });

describe('SetupWizardMount', () => {
  it('enables Next only with the terms ticked and stores the terms version, then "" when unticked', () => {
    const patches: Partial<LocalPreferences>[] = [];
    render(<Harness profile={desktopProfile} patches={patches} />);
    expect(screen.getByText('Step 1 / 3')).toBeTruthy();
    expect(button('Next').disabled).toBe(true);
    const box = screen.getByRole('checkbox');
    fireEvent.click(box);
    expect(button('Next').disabled).toBe(false);
    fireEvent.click(box);
    expect(button('Next').disabled).toBe(true);
    expect(patches).toEqual([
      { termsAccepted: true, termsVersion: currentTermsVersion, setupCompleted: false },
      { termsAccepted: false, termsVersion: '', setupCompleted: false },
    ]);
  });

  it('on the desktop checks the name on step 2 and finishes from the integration page', () => {
    const patches: Partial<LocalPreferences>[] = [];
    render(<Harness profile={desktopProfile} patches={patches} />);
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(button('Next'));
    const name = screen.getByRole('textbox');
    expect(document.activeElement).toBe(name);
    fireEvent.change(name, { target: { value: 'A' } });
    expect(screen.getByText('Display name must be 2–20 characters')).toBeTruthy();
    expect(button('Next').disabled).toBe(true);
    fireEvent.change(name, { target: { value: 'Alice-with-a-very-long-name' } });
    expect((name as HTMLInputElement).value).toBe('Alice-with-a-very-lo');
    fireEvent.click(button('Next'));
    expect(screen.getByText('Step 3 / 3')).toBeTruthy();
    expect(document.querySelector('.setup-modal.is-integrations')).not.toBeNull();
    expect(button('Skip')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Automatically show your active tasks (recommended): Detected folder'), {
      target: { value: 'C:\\Games\\EFT\\Logs' },
    });
    expect(applyFolderSelection).toHaveBeenCalledWith('logs', 'C:\\Games\\EFT\\Logs');
    fireEvent.click(screen.getAllByRole('button', { name: 'Choose folder' })[0]);
    expect(chooseFolder).toHaveBeenCalledWith('screenshots', '');
    act(() => button('Start LOCAL').click());
    expect(patches.at(-1)).toEqual({ termsAccepted: true, termsVersion: currentTermsVersion, setupCompleted: true });
    expect(screen.getByText('workspace')).toBeTruthy();
  });

  it('in a browser shows the Windows-app page second and the profile with Start last, without Skip', () => {
    const patches: Partial<LocalPreferences>[] = [];
    render(<Harness profile={browserProfile} patches={patches} />);
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(button('Next'));
    expect(document.querySelector('.setup-browser-ready')).not.toBeNull();
    expect(button('Next').disabled).toBe(false);
    fireEvent.click(button('Next'));
    expect(screen.queryByRole('button', { name: 'Skip' })).toBeNull();
    expect(button('Start LOCAL').disabled).toBe(true);
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'Bo' } });
    fireEvent.click(button('Start LOCAL'));
    expect(patches.at(-1)?.setupCompleted).toBe(true);
    expect(screen.getByText('workspace')).toBeTruthy();
  });

  it('Skip on the last desktop step closes without touching the terms', () => {
    const patches: Partial<LocalPreferences>[] = [];
    render(<Harness profile={desktopProfile} patches={patches} />);
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(button('Next'));
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'Alice' } });
    fireEvent.click(button('Next'));
    fireEvent.click(button('Skip'));
    expect(patches.at(-1)).toEqual({ setupCompleted: true });
    expect(screen.getByText('workspace')).toBeTruthy();
  });

  it('shows the example pictures, and the Character chooser once a logs folder is set', () => {
    const patches: Partial<LocalPreferences>[] = [];
    const nativePatches: Partial<NativeLocalState>[] = [];
    render(<Harness profile={desktopProfile} patches={patches} logsFolder="C:\\Logs" nativePatches={nativePatches} />);
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(button('Next'));
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'Alice' } });
    fireEvent.click(button('Next'));
    expect(
      screen.getByRole('img', { name: 'Example: current position and direction on the map' }).getAttribute('src'),
    ).toMatch(/setup-position/);
    expect(screen.getByRole('img', { name: 'Example: task pins on the map' }).getAttribute('src')).toMatch(
      /setup-task/,
    );
    const chooser = screen.getByLabelText<HTMLSelectElement>('PvE Character');
    expect(Array.from(chooser.options).map((option) => option.textContent)).toEqual([
      'Not selected',
      expect.stringMatching(/ · ID ending 8293$/),
    ]);
    fireEvent.change(chooser, { target: { value: '6207884e3781a1dda49a7e22:pve' } });
    expect(nativePatches).toEqual([{ selectedProfilesByMode: { pve: '6207884e3781a1dda49a7e22:pve' } }]);
  });

  it('offers no Character chooser without a logs folder', () => {
    render(<Harness profile={desktopProfile} patches={[]} />);
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(button('Next'));
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'Alice' } });
    fireEvent.click(button('Next'));
    expect(screen.queryByLabelText('PvE Character')).toBeNull();
  });
});
