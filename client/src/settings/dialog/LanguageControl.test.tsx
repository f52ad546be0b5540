import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { copyFor } from '../../text/copy';
import { LanguageControl } from './LanguageControl';

afterEach(cleanup);

describe('LanguageControl', () => {
  it.each([
    ['ja', false, '表示言語', '🇯🇵', ['🇯🇵 日本語', '🇺🇸 English']],
    ['en', false, 'Language', '🇺🇸', ['🇯🇵 日本語', '🇺🇸 English']],
    // the shown text label is part of the button's name
    ['ja', true, '表示言語 JP', 'JP', ['JP 日本語', 'US English']],
    ['en', true, 'Language US', 'US', ['JP 日本語', 'US English']],
  ] as const)('%s, mobile %s: named "%s", showing "%s"', (language, mobileLayout, name, shown, entries) => {
    const onChoose = vi.fn();
    render(
      <LanguageControl
        copy={copyFor(language)}
        language={language}
        mobileLayout={mobileLayout}
        open
        onToggle={() => undefined}
        onChoose={onChoose}
      />,
    );
    const button = screen.getByRole('button', { name });
    expect(button.textContent).toBe(shown);
    expect(button.getAttribute('title')).toBe(copyFor(language).language);
    expect(screen.getAllByRole('menuitemradio').map((item) => item.textContent)).toEqual(entries);
    fireEvent.click(screen.getByRole('menuitemradio', { name: entries[1] }));
    expect(onChoose).toHaveBeenCalledWith('en');
  });
});
