import { act } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { startApp } from './AppRoot';

describe('startApp', () => {
  it('fails with a clear error and renders nothing when the page has no root element', () => {
    const doc = document.implementation.createHTMLDocument('no root');
    doc.body.innerHTML = '<div id="app"></div>';
    expect(() => startApp(doc)).toThrow('Client root element is missing');
    expect(doc.body.innerHTML).toBe('<div id="app"></div>');
  });

  it('mounts the workspace with the browser profile on an ordinary page', async () => {
    document.body.innerHTML = '<div id="root"></div>';
    let root: ReturnType<typeof startApp> | undefined;
    await act(async () => {
      root = startApp(document);
    });
    expect(document.querySelector('.local-app')?.getAttribute('data-platform')).toBe('browser');
    act(() => root?.unmount());
  });
});
