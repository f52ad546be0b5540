import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { copyFor } from '../../text/copy';
import { browserProfile, desktopProfile } from '../../platform/platform';
import { LogsStatusSection, type LogsStatusSectionProps } from './LogsStatusSection';

function renderBlock(extra: Partial<LogsStatusSectionProps> = {}) {
  const props: LogsStatusSectionProps = {
    copy: copyFor('en'),
    language: 'en',
    capabilities: desktopProfile,
    logsFolder: 'C:\\Games\\EFT\\Logs',
    lastResult: null,
    scanning: false,
    feedbackText: '',
    logsFailed: false,
    onUpdate: vi.fn(),
    ...extra,
  };
  render(<LogsStatusSection {...props} />);
  fireEvent.click(screen.getByRole('button', { name: /Update Task from logs|Taskをログから更新/ }));
  return props;
}

const block = () => document.querySelector('.logs-status') as HTMLElement;

describe('logs status block', () => {
  it('is closed at first and names an unset folder', () => {
    render(
      <LogsStatusSection
        {...{
          copy: copyFor('en'),
          language: 'en',
          capabilities: desktopProfile,
          logsFolder: '',
          lastResult: null,
          scanning: false,
          feedbackText: '',
          logsFailed: false,
          onUpdate: vi.fn(),
        }}
      />,
    );
    expect(block()).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Update Task from logs/ }));
    expect(block().dataset.logsStatus).toBe('not-configured');
    expect(block().textContent).toContain('Not configured');
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Update' }).disabled).toBe(true);
  });

  it.each([
    ['never scanned', {}, 'never-scanned', 'Logs not read yet'],
    ['scanning', { scanning: true }, 'scanning', 'Reading logs…'],
    ['failed', { feedbackText: 'Could not read the logs', logsFailed: true }, 'failed', 'Could not read the logs'],
  ] as const)('%s', (_name, extra, state, text) => {
    renderBlock(extra);
    expect(block().dataset.logsStatus).toBe(state);
    expect(block().textContent).toContain(text);
    expect(screen.getByTitle('C:\\Games\\EFT\\Logs').textContent).toBe('…\\EFT\\Logs');
  });

  it('shows the last result with its time and runs a scan on Update', () => {
    const props = renderBlock({
      lastResult: { scannedFiles: 3, scannedBytes: 5 * 1024 + 300, scannedAt: '2026-12-16T03:00:00Z', taskEvents: 2 },
    });
    expect(block().dataset.logsStatus).toBe('scanned');
    expect(block().textContent).toContain('3 files · 5 KB · Task events 2');
    expect(block().querySelector('.logs-status-time')?.textContent).toMatch(/^Last read: 16\/12\/2026/);
    fireEvent.click(screen.getByRole('button', { name: 'Update' }));
    expect(props.onUpdate).toHaveBeenCalledTimes(1);
  });

  it('reads the Japanese summary line', () => {
    renderBlock({
      copy: copyFor('ja'),
      language: 'ja',
      lastResult: { scannedFiles: 1, scannedBytes: 2048, scannedAt: '', taskEvents: 0 },
    });
    expect(block().querySelector('.logs-status-summary')?.textContent).toBe('1 ファイル · 2 KB · Task通知 0');
  });

  it('offers the Windows app in a browser', () => {
    renderBlock({ capabilities: browserProfile });
    expect(block()).toBeNull();
    expect(screen.getByRole('button', { name: 'Windows app only' })).toBeTruthy();
  });
});
