import { gzipSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { gunzipText } from './packagedFetch';

describe('gunzipText', () => {
  it('decodes characters whose bytes fall across the pieces the file is unpacked in', async () => {
    // Three bytes a character, a megabyte and more: unpacked in many pieces, most ending inside a character.
    const text = `{"name":"${'集合地点 ✓ '.repeat(50_000)}"}`;
    await expect(gunzipText(new Uint8Array(gzipSync(text)))).resolves.toBe(text);
  });

  it('fails on a file that is cut short', async () => {
    const cut = new Uint8Array(gzipSync('x'.repeat(100_000))).slice(0, 40);
    await expect(gunzipText(cut)).rejects.toThrow();
  });
});
