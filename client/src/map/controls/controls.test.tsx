import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { copyFor } from '../../text/copy';
import { defaultMarkerAppearance } from '../../preferences/markerAppearance';
import { FloorControl } from './FloorControl';
import { translateFloorLabel } from './labels';
import { LayerToggleSection } from './LayerToggleSection';
import { MapAppearanceControl } from './MapAppearanceControl';
import { MapToolbar } from './MapToolbar';

const en = copyFor('en');
const floors = [
  { id: 'f1', label: 'Accommodation (lower)' },
  { id: 'f2', label: 'Accommodation (mid)' },
  { id: 'f3', label: 'B1' },
];

describe('floor control', () => {
  it.each([
    ['Accommodation (mid)', 'en', 'Accommodation · Mid'],
    ['Accommodation (mid)', 'ja', '宿泊棟・中層'],
    ['Technical', 'en', 'Technical'],
    ['Technical', 'ja', '技術区画'],
    ['1F', 'ja', '1F'],
    ['constructor', 'ja', 'constructor'],
  ] as const)('translates %s in %s', (label, language, expected) => {
    expect(translateFloorLabel(label, language)).toBe(expected);
  });

  it('shows name, tooltip, position and a slider that reports the floor id', () => {
    const onChange = vi.fn();
    render(<FloorControl copy={en} language="en" floors={floors} floorId="f2" onChange={onChange} />);
    const name = screen.getByText('Accommodation · Mid');
    expect(name.getAttribute('title')).toBe('Accommodation · Mid / Accommodation (mid)');
    expect(screen.getByText('2/3')).toBeTruthy();
    fireEvent.change(screen.getByRole('slider'), { target: { value: '2' } });
    expect(onChange).toHaveBeenCalledWith('f3');
  });

  it('shows the first floor for an unknown id, one floor without a slider, none as unavailable', () => {
    const { rerender, container } = render(
      <FloorControl copy={en} language="en" floors={floors} floorId="gone" onChange={() => {}} />,
    );
    expect(screen.getByText('Accommodation · Lower')).toBeTruthy();
    rerender(<FloorControl copy={en} language="en" floors={[floors[2]]} floorId="f3" onChange={() => {}} />);
    expect(container.querySelector('.floor-slider-control.is-single')).toBeTruthy();
    expect(screen.queryByRole('slider')).toBeNull();
    rerender(<FloorControl copy={en} language="en" floors={[]} floorId="" onChange={() => {}} />);
    expect(screen.getByText('No floor data')).toBeTruthy();
  });
});

describe('map appearance control', () => {
  const props = {
    language: 'en' as const,
    title: en.mapView,
    illustrationLabel: en.illustration,
    aerialLabel: en.aerial,
    unavailableLabel: en.aerialAssetUnavailable,
    onChange: () => {},
  };

  it('without aerial imagery the aerial button is disabled and the illustration pressed', () => {
    render(<MapAppearanceControl {...props} aerialPercent={100} aerialAvailable={false} blendAvailable={false} />);
    const aerial = screen.getByRole('button', { name: 'Aerial' });
    expect((aerial as HTMLButtonElement).disabled).toBe(true);
    expect(aerial.getAttribute('title')).toBe('Aerial data unavailable');
    expect(screen.getByRole('button', { name: 'Illustration' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('at a blend of 30 both buttons are pressed and the value text reads both shares', () => {
    render(<MapAppearanceControl {...props} aerialPercent={30} aerialAvailable blendAvailable />);
    expect(screen.getAllByRole('button').map((b) => b.getAttribute('aria-pressed'))).toEqual(['true', 'true']);
    expect(screen.getByText('Illustration 70% / Aerial 30%').tagName).toBe('OUTPUT');
  });
});

describe('layer toggle section', () => {
  it('shows its toggles only while enabled, and reports the opposite state', () => {
    const onEnabledChange = vi.fn();
    const onToggle = vi.fn();
    const section = (enabled: boolean) => (
      <LayerToggleSection
        language="en"
        appearance={defaultMarkerAppearance}
        copy={en}
        title="Spawn"
        kind="spawn"
        categories={['scav', 'sniper-scav', 'boss', 'pmc']}
        visibility={{ scav: true, 'sniper-scav': true, boss: false, pmc: true }}
        hasData
        enabled={enabled}
        onEnabledChange={onEnabledChange}
        onToggle={onToggle}
        unavailableSpawnCount={3}
      />
    );
    const { rerender } = render(section(true));
    expect(screen.getByText('3 candidates awaiting evidence review are not displayed')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /Boss/ }));
    expect(onToggle).toHaveBeenCalledWith('boss');
    fireEvent.click(screen.getByRole('button', { name: 'Spawn' }));
    expect(onEnabledChange).toHaveBeenCalledWith(false);
    rerender(section(false));
    expect(screen.queryByRole('button', { name: /Boss/ })).toBeNull();
    expect(document.querySelector('.layer-state')?.getAttribute('data-state')).toBe('OFF');
  });
});

describe('map toolbar', () => {
  it('enables undo and clear by their flags and reports range delete separately', () => {
    const onToggle = vi.fn();
    const onRangeDelete = vi.fn();
    render(
      <MapToolbar
        ownColor="#123456"
        appearance={defaultMarkerAppearance}
        armedTool="pen"
        copy={en}
        onToggle={onToggle}
        onRangeDelete={onRangeDelete}
        onUndo={() => {}}
        onClear={() => {}}
        canUndo={false}
        hasOwnObjects={false}
      />,
    );
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Undo' }).disabled).toBe(true);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Clear my markers' }).disabled).toBe(true);
    expect(screen.getByRole('button', { name: 'Pen' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'Range delete' }));
    fireEvent.click(screen.getByRole('button', { name: 'Caution' }));
    expect(onRangeDelete).toHaveBeenCalledTimes(1);
    expect(onToggle).toHaveBeenCalledWith('caution');
  });
});
