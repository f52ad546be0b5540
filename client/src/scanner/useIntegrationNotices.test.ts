import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { GameMode } from '../preferences/preferences';
import { NOTICE_LIMIT, useIntegrationNotices, useNoCharacterNotice } from './useIntegrationNotices';

function mount(initial: { active: boolean; mode: GameMode; candidate: string }) {
  return renderHook(
    (inputs: { active: boolean; mode: GameMode; candidate: string }) => {
      const notices = useIntegrationNotices();
      useNoCharacterNotice({ ...inputs, language: 'en', post: notices.post });
      return notices;
    },
    { initialProps: initial },
  );
}

describe('no-Character notice', () => {
  it('posts once per change of mode or choice, not on redraws', () => {
    const hook = mount({ active: true, mode: 'pvp', candidate: '' });
    expect(hook.result.current.notices).toHaveLength(1);
    expect(hook.result.current.notices[0]).toMatchObject({
      text: 'No log Character is selected for this mode. Select one in Settings → PC / EFT integration.',
      authorName: 'LOCAL',
      kind: 'system',
    });
    expect(hook.result.current.notices[0].messageId).toMatch(/^local-integration-/);
    hook.rerender({ active: true, mode: 'pvp', candidate: '' });
    expect(hook.result.current.notices).toHaveLength(1);
    hook.rerender({ active: true, mode: 'pve', candidate: 'p1:pve' });
    expect(hook.result.current.notices).toHaveLength(1);
    hook.rerender({ active: true, mode: 'pvp', candidate: '' });
    expect(hook.result.current.notices).toHaveLength(2);
  });

  it('says nothing while inactive (wizard open, browser or no logs folder)', () => {
    const hook = mount({ active: false, mode: 'pvp', candidate: '' });
    expect(hook.result.current.notices).toHaveLength(0);
    hook.rerender({ active: true, mode: 'pvp', candidate: '' });
    expect(hook.result.current.notices).toHaveLength(1);
  });

  it('keeps the newest hundred notices', () => {
    const hook = renderHook(() => useIntegrationNotices());
    act(() => {
      for (let i = 0; i <= NOTICE_LIMIT; i += 1) hook.result.current.post(`n${i}`);
    });
    expect(hook.result.current.notices).toHaveLength(NOTICE_LIMIT);
    expect(hook.result.current.notices[0].text).toBe('n1');
  });
});
