import { describe, expect, it, vi } from 'vitest';
import { desktopBridge, desktopBridgeGlobal, invoke } from './desktopBridge';

const hostWith = (bridge: unknown) => ({ [desktopBridgeGlobal]: bridge });

describe('invoke', () => {
  it('passes the command and its named arguments and resolves with the result', async () => {
    const call = vi.fn().mockResolvedValue({ ok: true });
    await expect(
      invoke('local_core_request', { request: { command: 'x' } }, hostWith({ invoke: call })),
    ).resolves.toEqual({ ok: true });
    expect(call).toHaveBeenCalledWith('local_core_request', { request: { command: 'x' } });
  });

  it.each([
    ['a plain text', 'external URL is not allowed'],
    ['an Error', new Error('update destination is not configured')],
    ['an object with a message', { message: 'busy' }],
  ])('rejects with an Error carrying the shell text when the shell rejects with %s', async (_label, reason) => {
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the shell may reject with any value; the cases hand it ones that are not Errors
    const host = hostWith({ invoke: () => Promise.reject(reason) });
    const expected = typeof reason === 'string' ? reason : reason.message;
    const error = await invoke('open_external_url', { url: 'https://x' }, host).catch((caught: unknown) => caught);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe(expected);
  });

  it('turns a synchronous throw of the bridge into a rejection', async () => {
    const host = hostWith({
      invoke: () => {
        throw new Error('invalid args');
      },
    });
    await expect(invoke('open_update_url', {}, host)).rejects.toThrow('invalid args');
  });

  it('rejects outside the shell and when the global lacks an invoke operation', async () => {
    await expect(invoke('open_external_url', {}, {})).rejects.toThrow('Desktop bridge is not available');
    await expect(invoke('open_external_url', {}, hostWith({ call() {} }))).rejects.toThrow(
      'Desktop bridge is not available',
    );
    expect(desktopBridge(hostWith(true))).toBeNull();
    await expect(invoke('x', {}, null)).rejects.toThrow('Desktop bridge is not available');
  });
});
