import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { currentTermsVersion } from '../../preferences/preferences';
import { browserProfile, desktopProfile, type PlatformProfile } from '../../platform/platform';
import { defaultPreferences, type LocalPreferences } from '../../preferences/preferences';
import { SetupWizardMount } from './SetupWizardMount';

const chooseFolder = vi.fn();
const applyFolderSelection = vi.fn();

function Harness({ profile, patches, logsFolder = '' }: { profile: PlatformProfile; patches: Partial<LocalPreferences>[]; logsFolder?: string }) {
  const [preferences, setPreferences] = useState<LocalPreferences>({ ...defaultPreferences, language: 'en', displayName: '', logsFolder, setupCompleted: false, termsAccepted: false });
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
        discoveredFolders={{ screenshots: [], logs: [{ path: 'C:\\Games\\EFT\\Logs' } as never] }}
        chooseFolder={chooseFolder}
        applyFolderSelection={applyFolderSelection}
      />
    </>
  );
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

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
    fireEvent.change(screen.getByLabelText('Automatically show your active tasks (recommended): Detected folder'), { target: { value: 'C:\\Games\\EFT\\Logs' } });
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
});
