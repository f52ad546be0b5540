import { fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TaskDefinition } from '../data/types';
import { copyFor } from '../text/copy';
import { TaskPanel } from './TaskPanel';
import { createManualTaskRecord, type TaskRecord } from './taskRecords';

afterEach(() => vi.restoreAllMocks());

function task(taskId: string, extra: Partial<TaskDefinition> = {}): TaskDefinition {
  return {
    taskId,
    displayName: { ja: `${taskId}-ja`, en: `${taskId}-en` },
    references: {
      wikiJaUrl: `https://ja.wiki.halvane.example/${taskId}`,
      merrowdexUrl: `https://merrowdex.halvane.example/${taskId}`,
      wikiEnUrl: `https://en.wiki.halvane.example/${taskId}`,
    },
    modes: ['pvp'],
    locations: [],
    ...extra,
  };
}

const prapor = { traderId: 'prapor', displayName: { ja: 'プラポール', en: 'Prapor' } };
const therapist = { traderId: 'therapist', displayName: { ja: 'セラピスト', en: 'Therapist' } };
const catalog = [
  task('t-a', { trader: prapor, level: 10 }),
  task('t-b', { trader: therapist, level: 2 }),
  task('t-c', { trader: prapor }),
  task('t-d', { trader: prapor, level: 3 }),
  task('t-e', {
    references: {
      wikiJaUrl: null,
      merrowdexUrl: 'https://merrowdex.halvane.example/e',
      wikiEnUrl: 'https://en.wiki.halvane.example/e',
    },
  }),
];
const held: TaskRecord = { ...createManualTaskRecord('t-b'), userOverride: 'hold', lifecycle: 'hold' };
const records: TaskRecord[] = [
  createManualTaskRecord('t-a'),
  held,
  { ...createManualTaskRecord('t-d'), userOverride: 'disabled', lifecycle: 'disabled' },
  // Active on another map: in neither group.
  createManualTaskRecord('elsewhere'),
];

function renderPanel(language: 'ja' | 'en' = 'en', tasks = records) {
  const onSelect = vi.fn();
  const onTransition = vi.fn();
  render(
    <TaskPanel
      copy={copyFor(language)}
      language={language}
      tasks={tasks}
      catalog={catalog}
      onSelect={onSelect}
      onTransition={onTransition}
    />,
  );
  return { onSelect, onTransition };
}

function group(title: string): HTMLElement {
  return screen.getByRole('button', { name: new RegExp(title) }).nextElementSibling as HTMLElement;
}

describe('TaskPanel', () => {
  it('lists active and held tasks of the catalogue with the buttons of their state', () => {
    const { onTransition } = renderPanel();
    const active = group('Active tasks');
    expect(
      within(active)
        .getAllByRole('button', { name: /-en$/ })
        .map((b) => b.textContent),
    ).toEqual(['t-a-en']);
    fireEvent.click(within(active).getByRole('button', { name: 'Hold' }));
    expect(onTransition).toHaveBeenLastCalledWith('t-a', 'hold');

    const pending = group('Pending tasks');
    expect(
      within(pending)
        .getAllByRole('button', { name: /-en$/ })
        .map((b) => b.textContent),
    ).toEqual(['t-b-en']);
    fireEvent.click(within(pending).getByRole('button', { name: 'Active' }));
    fireEvent.click(within(pending).getByRole('button', { name: 'Disable' }));
    expect(onTransition.mock.calls.slice(-2)).toEqual([
      ['t-b', 'activate'],
      ['t-b', 'disable'],
    ]);
  });

  it('shows the empty hint in an empty group and hides a group when its heading is pressed', () => {
    renderPanel('ja', [createManualTaskRecord('t-a')]);
    expect(within(group('保留Task')).getByText('Taskデータ未取得')).toBeTruthy();
    const heading = screen.getByRole('button', { name: /有効Task/ });
    fireEvent.click(heading);
    expect(heading.getAttribute('aria-expanded')).toBe('false');
    expect(heading.nextElementSibling?.className).not.toBe('task-subsection-content');
  });

  it('groups the tree by trader in first-task order and by ascending level with the unspecified level last', () => {
    renderPanel();
    const tree = screen.getByRole('button', { name: /Manual task selection/ });
    expect(tree.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(tree);
    const traders = [...document.querySelectorAll('.task-tree > details')];
    expect(traders.map((d) => d.querySelector('summary')?.textContent)).toEqual(['Prapor', 'Therapist', 'Trader']);
    expect([...traders[0].querySelectorAll('.task-level > summary')].map((s) => s.textContent)).toEqual([
      'LL 3',
      'LL 10',
      'LL unspecified',
    ]);
  });

  it('the manual toggle names what a click does and reports a manual toggle', () => {
    const { onTransition } = renderPanel();
    fireEvent.click(screen.getByRole('button', { name: /Manual task selection/ }));
    const row = (id: string) => document.querySelector(`.task-catalog-row[data-task-id="${id}"]`) as HTMLElement;
    // A disabled hand-made record is still hand-selected.
    for (const [id, on] of [
      ['t-a', true],
      ['t-d', true],
      ['t-c', false],
    ] as const) {
      const toggle = row(id).querySelector('.task-state-button') as HTMLElement;
      expect([toggle.getAttribute('aria-pressed'), toggle.textContent]).toEqual([
        String(on),
        on ? 'Disable' : 'Enable',
      ]);
    }
    fireEvent.click(row('t-c').querySelector('.task-state-button') as HTMLElement);
    expect(onTransition).toHaveBeenLastCalledWith('t-c', 'manual-toggle');
  });

  it('opens a reference link through the opener without selecting the task, and leaves out a missing JP wiki', () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const { onSelect } = renderPanel();
    fireEvent.click(screen.getByRole('button', { name: /Manual task selection/ }));
    const links = (id: string) => [
      ...(document.querySelector(`.task-catalog-row[data-task-id="${id}"] nav`) as HTMLElement).querySelectorAll('a'),
    ];
    expect(links('t-e').map((a) => a.textContent)).toEqual(['merrowdex↗', 'EFT Wiki↗']);
    const active = group('Active tasks');
    const jp = within(active).getByRole('link', { name: /JP Wiki/ });
    expect([jp.getAttribute('target'), jp.getAttribute('rel')]).toEqual(['_blank', 'noopener noreferrer']);
    expect(fireEvent.click(jp)).toBe(false);
    expect(open).toHaveBeenCalledWith('https://ja.wiki.halvane.example/t-a', '_blank', 'noopener,noreferrer');
    expect(onSelect).not.toHaveBeenCalled();
    fireEvent.click(within(active).getByRole('button', { name: 't-a-en' }));
    expect(onSelect).toHaveBeenCalledWith('t-a');
  });
});
