import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MapView, type MapViewProps } from './MapView';
import { defaultPreferences } from '../preferences/preferences';
import { mapViewText } from '../test/mapViewText';

// The map library never arrives here: the view must still render its frame and keep showing "loading".
vi.mock('./leafletLoader', () => ({ loadLeaflet: () => new Promise(() => {}) }));

const props: MapViewProps = {
  mapId: 'customs',
  mapName: 'Customs',
  mapBounds: { minX: 0, minY: 0, maxX: 100, maxY: 100 },
  mapSource: null,
  style: 'aerial',
  floorId: 'Ground_Level',
  userColor: '#9eae88',
  language: 'en',
  showPinOwner: true,
  showPinTime: true,
  labels: defaultPreferences,
  text: mapViewText,
};

afterEach(cleanup);

describe('MapView frame', () => {
  it('carries the map attributes and the style class, with 100 % aerial by default for the aerial style', () => {
    const { container } = render(<MapView {...props} armedTool="pen" />);
    const shell = container.querySelector('.map-view')!;
    expect(shell.className).toBe('map-view map-style-aerial');
    expect(shell.getAttribute('data-map-id')).toBe('customs');
    expect(shell.getAttribute('data-aerial-percent')).toBe('100');
    expect(shell.getAttribute('data-floor-id')).toBe('Ground_Level');
    expect(shell.getAttribute('data-armed-tool')).toBe('pen');
    expect(container.querySelector('.map-view-leaflet')?.getAttribute('aria-label')).toBe('Customs');
  });

  it('shows the loading status while the library has not arrived', () => {
    render(<MapView {...props} style="illustration" />);
    const status = screen.getByRole('status');
    expect(status.textContent).toBe('CustomsLoading map data');
    expect(within(status).queryByRole('button')).toBeNull();
    expect(document.querySelector('.map-view')?.getAttribute('data-aerial-percent')).toBe('0');
    expect(document.querySelector('.map-view')?.getAttribute('data-armed-tool')).toBe('none');
  });

  it('offers the three view buttons in order inside the "Map controls" group', () => {
    render(<MapView {...props} />);
    const group = screen.getByRole('group', { name: 'Map controls' });
    const buttons = within(group).getAllByRole('button');
    expect(buttons.map((b) => [b.textContent, b.getAttribute('aria-label')])).toEqual([
      ['+', 'Zoom in'],
      ['⌗', 'Fit map'],
      ['−', 'Zoom out'],
    ]);
  });

  it('leaves no timer behind when unmounted before the library arrives', () => {
    vi.useFakeTimers();
    const { unmount } = render(<MapView {...props} />);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
    vi.useRealTimers();
  });
});
