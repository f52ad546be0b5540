import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { packagedIndex } from '../test/packagedIndex';
import type { GameMode } from '../data/types';
import { browserProfile } from '../platform/platform';
import { copyFor } from '../text/copy';
import { AppHeader, type AppHeaderProps } from './AppHeader';

afterEach(cleanup);

function header(language: 'ja' | 'en', patch: Partial<AppHeaderProps>) {
  const onModeChange = vi.fn();
  render(
    <AppHeader
      copy={copyFor(language)}
      language={language}
      capabilities={browserProfile}
      updateCheck={{ kind: 'none' } as unknown as AppHeaderProps['updateCheck']}
      maps={packagedIndex.mapManifests}
      currentMapId="customs"
      onMapChange={() => {}}
      mode="pvp-season"
      modeFixed={false}
      inRoom={false}
      roomMenuOpen={false}
      onToggleRoomMenu={() => {}}
      onOpenRoomDialog={() => {}}
      onModeChange={onModeChange}
      onOpenSupport={() => {}}
      onOpenSettings={() => {}}
      {...patch}
    />,
  );
  return { onModeChange };
}

describe('header mode', () => {
  it('outside a Room the mode is a select that changes the default mode', () => {
    const { onModeChange } = header('en', {});
    const select = screen.getByRole<HTMLSelectElement>('combobox', { name: 'MODE' });
    expect(select.value).toBe('pvp-season');
    fireEvent.change(select, { target: { value: 'pve' } });
    expect(onModeChange).toHaveBeenCalledWith('pve');
    expect(document.querySelector('.room-mode-readonly')).toBeNull();
  });

  it.each<['ja' | 'en', GameMode, string, string]>([
    ['en', 'pve', 'MODE', 'PvE'],
    ['en', 'pvp', 'MODE', 'PvP'],
    ['ja', 'pvp-season', 'モード', copyFor('ja').modeSeason],
  ])('in a Room (%s, %s) the mode reads as fixed and cannot be changed', (language, mode, label, shown) => {
    header(language, { inRoom: true, roomName: 'Night raid', mode, modeFixed: true, mapLocked: true });
    const fixed = document.querySelector('.header-context-control.room-mode-readonly')!;
    expect(fixed.textContent).toBe(`${label}${shown}FIXED`);
    expect(fixed.querySelector('strong')!.textContent).toBe(shown);
    expect(screen.queryByRole('combobox', { name: label })).toBeNull();
    expect(screen.getByRole<HTMLSelectElement>('combobox', { name: copyFor(language).map }).disabled).toBe(true);
  });
});
