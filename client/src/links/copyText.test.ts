import { describe, expect, it, vi } from 'vitest';
import { copyText } from './copyText';

describe('copyText', () => {
  it('refuses an empty text without touching the clipboard', async () => {
    const clipboard = { writeText: vi.fn() };
    await expect(copyText('', clipboard, document)).resolves.toBe(false);
    expect(clipboard.writeText).not.toHaveBeenCalled();
  });

  it('uses the clipboard when it accepts', async () => {
    const clipboard = { writeText: vi.fn().mockResolvedValue(undefined) };
    await expect(copyText('ROOM42', clipboard, document)).resolves.toBe(true);
    expect(clipboard.writeText).toHaveBeenCalledWith('ROOM42');
  });

  it('falls back to a hidden read-only text area and the copy command, and removes it', async () => {
    const clipboard = { writeText: vi.fn().mockRejectedValue(new Error('denied')) };
    let seen: HTMLTextAreaElement | null = null;
    const execCommand = vi.fn((command: string) => {
      seen = document.querySelector('textarea');
      return command === 'copy';
    });
    const doc = Object.assign(document, { execCommand });
    await expect(copyText('https://invite', clipboard, doc)).resolves.toBe(true);
    expect(seen).not.toBeNull();
    expect(seen!.value).toBe('https://invite');
    expect(seen!.readOnly).toBe(true);
    expect(seen!.style.position).toBe('fixed');
    expect(seen!.style.opacity).toBe('0');
    expect(document.querySelector('textarea')).toBeNull();
  });

  it('answers false when the copy command fails or throws, and without a document', async () => {
    const doc = Object.assign(document, {
      execCommand: () => {
        throw new Error('unsupported');
      },
    });
    await expect(copyText('x', null, doc)).resolves.toBe(false);
    expect(document.querySelector('textarea')).toBeNull();
    await expect(copyText('x', null, null)).resolves.toBe(false);
  });
});
