// Digest check of a downloaded index document before it is parsed.

export const INVALID_DIGEST_ERROR = 'Invalid Data Index digest';
export const DIGEST_MISMATCH_ERROR = 'Data Index digest mismatch';
const SHA256 = /^[0-9a-f]{64}$/;

export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as BufferSource));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

/** Parses `text` as JSON only when the SHA-256 of its UTF-8 bytes equals `expectedSha256`. */
export async function parseVerifiedDataIndex(text: string, expectedSha256: string): Promise<unknown> {
  if (typeof expectedSha256 !== 'string' || !SHA256.test(expectedSha256)) throw new Error(INVALID_DIGEST_ERROR);
  const actual = await sha256Hex(new TextEncoder().encode(text));
  if (actual !== expectedSha256) throw new Error(DIGEST_MISMATCH_ERROR);
  return JSON.parse(text) as unknown;
}
