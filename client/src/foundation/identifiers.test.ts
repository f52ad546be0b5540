import { afterEach, describe, expect, it, vi } from 'vitest';
import { newClientId, newLocalId } from './identifiers';

describe('identifiers', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('makes a prefix, a hyphen and a UUID', () => {
    expect(newLocalId('local-pin')).toMatch(
      /^local-pin-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}$/,
    );
    expect(newClientId()).toMatch(/^client-[0-9a-f-]{36}$/);
    expect(newLocalId('session')).not.toBe(newLocalId('session'));
  });

  it('falls back to the time and a random fraction without a UUID source', () => {
    vi.stubGlobal('crypto', {});
    vi.spyOn(Date, 'now').mockReturnValue(1234);
    vi.spyOn(Math, 'random').mockReturnValue(0.5);
    expect(newLocalId('local-memo')).toBe('local-memo-1234-0.5');
    expect(newClientId()).toBe('client-1234-i');
    vi.restoreAllMocks();
  });
});
