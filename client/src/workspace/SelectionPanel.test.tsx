import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SpawnPoint, TaskDefinition, TransitPoint } from '../data/types';
import { merrowdexHost } from '../data/hosts';
import { copyFor } from '../text/copy';
import { defaultMarkerAppearance } from '../preferences/markerAppearance';
import type { ManualPin, Stroke } from '../map/mapTypes';
import { SelectionPanel, type SelectionPanelProps } from './SelectionPanel';

afterEach(() => vi.useRealTimers());

const none = {
  selectedPin: null,
  selectedStroke: null,
  selectedTask: null,
  selectedTaskMarker: null,
  selectedSpawn: null,
  selectedExtract: null,
  selectedTransit: null,
  selectedSelfPosition: null,
};

function panel(props: Partial<SelectionPanelProps>, language: 'ja' | 'en' = 'en') {
  return (
    <SelectionPanel
      appearance={defaultMarkerAppearance}
      copy={copyFor(language)}
      language={language}
      {...none}
      selectedTaskContributors={[]}
      readOnly={false}
      mapName="Customs"
      mapBounds={{ minX: 0, minY: 0, maxX: 100, maxY: 100 }}
      mapSource={null}
      floorId=""
      onMemoChange={() => {}}
      onDelete={() => {}}
      onClose={() => {}}
      {...props}
    />
  );
}

const pin: ManualPin = {
  pinId: 'local-pin-1',
  mapId: 'customs',
  type: 'enemy',
  coordinate: { x: 10, y: 10, z: 0 },
  memo: 'abc',
  createdAt: new Date(Date.now() - 5000).toISOString(),
};

function task(locations: number): TaskDefinition {
  return {
    taskId: 't',
    displayName: { ja: 'タスク', en: 'Task' },
    references: {
      wikiJaUrl: null,
      merrowdexUrl: 'https://merrowdex.halvane.example/t',
      wikiEnUrl: 'https://en.wiki.halvane.example/t',
    },
    modes: ['pvp'],
    locations: Array.from({ length: locations }, (_, i) => ({
      locationId: `l${i}`,
      mapId: 'customs',
      coordinate: { x: 1, y: 1, z: 0 },
      objectiveLabel: 'x',
      modes: ['pvp'],
    })),
  };
}

describe('selection panel', () => {
  it('renders nothing without a selection', () => {
    const { container } = render(panel({}));
    expect(container.innerHTML).toBe('');
  });

  it('the pin card edits the memo, deletes, shows LOCAL without an owner and the unavailable surroundings', () => {
    const onMemoChange = vi.fn();
    const onDelete = vi.fn();
    render(panel({ selectedPin: pin, onMemoChange, onDelete }));
    expect(screen.getByText('LOCAL')).toBeTruthy();
    expect(screen.getByText('3/100')).toBeTruthy();
    fireEvent.change(screen.getByRole('textbox', { name: 'Memo' }), { target: { value: 'new' } });
    expect(onMemoChange).toHaveBeenCalledWith('new');
    fireEvent.click(screen.getByRole('button', { name: /Delete selection/ }));
    expect(onDelete).toHaveBeenCalled();
    expect(screen.getByLabelText('Customs · Nearby map unavailable')).toBeTruthy();
  });

  it('a read-only pin keeps its delete button', () => {
    render(panel({ selectedPin: pin, readOnly: true }));
    expect(screen.getByRole<HTMLTextAreaElement>('textbox', { name: 'Memo' }).readOnly).toBe(true);
    expect(screen.getByRole('button', { name: /Delete selection/ })).toBeTruthy();
  });

  it("another member's pin shows its owner and memo without direction controls; the own memo is edited as stored", () => {
    const hostile = { ...pin, memo: '\u202Eevil memo', ownerDisplayName: '\u202EMallory' };
    const { unmount } = render(panel({ selectedPin: hostile, readOnly: true }));
    expect(screen.getByRole<HTMLTextAreaElement>('textbox', { name: 'Memo' }).value).toBe('evil memo');
    expect(screen.getByText('Mallory')).toBeTruthy();
    unmount();
    render(panel({ selectedPin: { ...pin, memo: 'mine\u202E' } }));
    expect(screen.getByRole<HTMLTextAreaElement>('textbox', { name: 'Memo' }).value).toBe('mine\u202E');
  });

  it("the owner's typing stays in the field until it is left, while the stored memo lags behind as in a Room", () => {
    const sent: string[] = [];
    const { rerender } = render(panel({ selectedPin: { ...pin, memo: '' }, onMemoChange: (text) => sent.push(text) }));
    const field = screen.getByRole<HTMLTextAreaElement>('textbox', { name: 'Memo' });
    field.focus();
    fireEvent.change(field, { target: { value: 'a' } });
    fireEvent.change(field, { target: { value: 'ab' } });
    expect(sent).toEqual(['a', 'ab']);
    expect(field.value).toBe('ab');
    expect(screen.getByText('2/100')).toBeTruthy();
    // An older state arrives while the owner types on: the typed text holds.
    rerender(panel({ selectedPin: { ...pin, memo: 'a' }, onMemoChange: (text) => sent.push(text) }));
    expect(field.value).toBe('ab');
    fireEvent.change(field, { target: { value: 'abc' } });
    expect(sent.at(-1)).toBe('abc');
    // Once the field is left it shows what is stored again.
    fireEvent.blur(field);
    rerender(panel({ selectedPin: { ...pin, memo: 'abc' } }));
    expect(field.value).toBe('abc');
    rerender(panel({ selectedPin: { ...pin, memo: 'stored elsewhere' } }));
    expect(field.value).toBe('stored elsewhere');
    // Another pin never shows the first pin's unsent text.
    field.focus();
    fireEvent.change(field, { target: { value: 'draft' } });
    rerender(panel({ selectedPin: { ...pin, pinId: 'local-pin-2', memo: 'other' } }));
    expect(screen.getByRole<HTMLTextAreaElement>('textbox', { name: 'Memo' }).value).toBe('other');
  });

  it('the age line moves on through the one-second refresh alone', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-12-16T00:00:00Z'));
    render(panel({ selectedPin: { ...pin, createdAt: '2026-12-15T23:59:50.000Z' } }));
    expect(screen.getByText('just now')).toBeTruthy();
    act(() => {
      vi.advanceTimersByTime(6000);
    });
    expect(screen.getByText('a little while ago')).toBeTruthy();
  });

  it.each([
    [1, 'en', '1 location'],
    [3, 'en', '3 locations'],
    [3, 'ja', '3件の位置'],
  ] as const)('a task with %i locations reads "%s" in %s', (count, language, text) => {
    render(panel({ selectedTask: task(count) }, language));
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('a sniper scav card names its evidence, and the stroke card counts its points', () => {
    const spawn: SpawnPoint = {
      spawnId: 's',
      mapId: 'customs',
      category: 'sniper-scav',
      evidenceStatus: 'unverified',
      coordinate: { x: 1, y: 1, z: 0 },
      label: 'Sniper 1',
      modes: ['pvp'],
    };
    const { container, rerender } = render(panel({ selectedSpawn: spawn }, 'ja'));
    expect(screen.getByText('スナイパースカブ')).toBeTruthy();
    expect(container.querySelector('[data-spawn-evidence="unverified"]')).toBeTruthy();
    const stroke: Stroke = {
      strokeId: 's',
      mapId: 'customs',
      points: [pin.coordinate, pin.coordinate],
      createdAt: pin.createdAt,
    };
    rerender(panel({ selectedStroke: stroke }, 'en'));
    expect(screen.getByText('2 points · LOCAL')).toBeTruthy();
    expect(container.querySelector('.detail-map-slot')).toBeNull();
  });

  it.each([
    ['en', 'External references', 'Transit · Factory', 'The source lists no additional conditions.'],
    ['ja', '外部参照', 'Transit · 工場', '参照元に追加条件の記載はありません。'],
  ] as const)(
    'the transit card lists its merrowdex reference as a link with its address (%s)',
    (language, label, meta, condition) => {
      const transit: TransitPoint = {
        transitId: 'tr-1',
        mapId: 'customs',
        displayName: { ja: '工場へ', en: 'To Factory' },
        destinationName: { ja: '工場', en: 'Factory' },
        condition: null,
        coordinate: { x: 5, y: 5, z: 0 },
        modes: ['pvp'],
      };
      render(panel({ selectedTransit: transit }, language));
      expect(screen.getByText(meta)).toBeTruthy();
      expect(screen.getByText(condition)).toBeTruthy();
      const list = screen.getByRole('navigation', { name: label });
      const link = within(list).getByRole('link', { name: 'merrowdex' });
      expect(link.getAttribute('href')).toBe(`https://${merrowdexHost}/maps`);
      expect(link.textContent).toBe('merrowdex↗');
      expect(link.querySelector('[aria-hidden="true"]')?.textContent).toBe('↗');
    },
  );
});
