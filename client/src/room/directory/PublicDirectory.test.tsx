import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { packagedIndex } from '../../test/packagedIndex';
import { copyFor } from '../../text/copy';
import type { PublicRoomQuery, PublicRoomSummary } from '../types';
import { defaultDirectoryQuery } from './directoryQuery';
import { PublicDirectory } from './PublicDirectory';

const room: PublicRoomSummary = {
  roomId: 'ROOM1',
  name: 'Night raid',
  memberCount: 2,
  maxParticipants: 5,
  leaderDisplayName: 'Alpha',
  mapId: 'customs',
  mode: 'pvp',
  language: 'en',
  joinable: true,
};

let clock = 1_000_000;
let fetchMock: ReturnType<typeof vi.fn>;

function Harness({ onJoin, initial }: { onJoin?: (id: string) => void; initial?: PublicRoomQuery }) {
  const [state, setState] = useState(initial ?? defaultDirectoryQuery('pvp', 'en', 'customs'));
  return (
    <PublicDirectory
      copy={copyFor('en')}
      language="en"
      index={packagedIndex}
      state={state}
      refreshVersion={0}
      error=""
      onState={setState}
      onJoin={onJoin ?? (() => {})}
      baseUrl="http://127.0.0.1:9"
      now={() => clock}
    />
  );
}

const requests = () => fetchMock.mock.calls.map(([url]) => new URL(String(url)));
const settle = () => act(async () => {});
const searchButton = () => screen.getByRole('button', { name: 'Search' });

beforeEach(() => {
  clock = 1_000_000;
  fetchMock = vi.fn(
    async () =>
      new Response(JSON.stringify({ rooms: [room] }), { status: 200, headers: { 'content-type': 'application/json' } }),
  );
  vi.stubGlobal('fetch', fetchMock);
});
afterEach(() => vi.unstubAllGlobals());

describe('public directory', () => {
  it('fetches once on opening, reuses a fresh result for the same search, and requests again after 30 s', async () => {
    render(<Harness />);
    await settle();
    expect(requests()).toHaveLength(1);
    expect(requests()[0].pathname).toBe('/public-rooms');
    expect(screen.getByRole('row', { name: /Night raid/ }).textContent).toContain('2 / 5');

    fireEvent.click(searchButton());
    await settle();
    expect(requests()).toHaveLength(1);

    clock += 30_000;
    fireEvent.click(searchButton());
    await settle();
    expect(requests()).toHaveLength(2);
  });

  it('a new map requests at once and going back within 30 s shows the cached list', async () => {
    render(<Harness />);
    await settle();
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'woods' } });
    fireEvent.click(searchButton());
    await settle();
    expect(requests().map((url) => url.searchParams.get('mapId'))).toEqual(['customs', 'woods']);
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'customs' } });
    fireEvent.click(searchButton());
    await settle();
    expect(requests()).toHaveLength(2);
    expect(screen.getByRole('row', { name: /Night raid/ })).toBeTruthy();
  });

  it('one letter disables Search and shows the hint', async () => {
    render(<Harness />);
    await settle();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'n' } });
    expect((searchButton() as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole('alert').textContent).toBe('2 or more characters');
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'ni' } });
    expect((searchButton() as HTMLButtonElement).disabled).toBe(false);
  });

  it('refresh requests despite a fresh cache, then cools down with the seconds left', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      render(<Harness />);
      await settle();
      fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
      await settle();
      expect(requests()).toHaveLength(2);
      const cooling = screen.getByRole<HTMLButtonElement>('button', { name: 'Refresh (30)' });
      expect(cooling.disabled).toBe(true);
      clock += 12_000;
      act(() => {
        vi.advanceTimersByTime(1000);
      });
      expect(screen.getByRole('button', { name: 'Refresh (18)' })).toBeTruthy();
      clock += 18_000;
      act(() => {
        vi.advanceTimersByTime(1000);
      });
      expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Refresh' }).disabled).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a failed fetch shows the error; a full Room cannot be joined; a joinable one calls onJoin', async () => {
    fetchMock.mockResolvedValueOnce(new Response('{"message":"down","code":"X"}', { status: 500 }));
    const onJoin = vi.fn();
    render(<Harness onJoin={onJoin} />);
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Could not load public Rooms');
    fetchMock.mockResolvedValueOnce(
      new Response(JSON.stringify({ rooms: [room, { ...room, roomId: 'ROOM2', name: 'Packed', joinable: false }] }), {
        status: 200,
      }),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Full' }).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Join' }));
    expect(onJoin).toHaveBeenCalledWith('ROOM1');
  });

  it('reset restores the preferred filters but the list changes only after Search', async () => {
    render(<Harness />);
    await settle();
    fireEvent.change(screen.getByRole('combobox'), { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    expect(screen.getByRole<HTMLSelectElement>('combobox').value).toBe('customs');
    expect(requests()).toHaveLength(1);
  });
});
