// Digest check of an index document before it is parsed.

export const INVALID_DIGEST_ERROR = 'Invalid Data Index digest';
export const DIGEST_MISMATCH_ERROR = 'Data Index digest mismatch';
const SHA256 = /^[0-9a-f]{64}$/;

export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as BufferSource));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

/** Fails unless `expectedSha256` is a digest and the SHA-256 of `bytes` equals it. */
export async function checkDigest(bytes: Uint8Array, expectedSha256: string): Promise<void> {
  if (typeof expectedSha256 !== 'string' || !SHA256.test(expectedSha256)) throw new Error(INVALID_DIGEST_ERROR);
  if ((await sha256Hex(bytes)) !== expectedSha256) throw new Error(DIGEST_MISMATCH_ERROR);
}

/** Parses `text` as JSON only when the SHA-256 of its UTF-8 bytes equals `expectedSha256`. */
export async function parseVerifiedDataIndex(text: string, expectedSha256: string): Promise<unknown> {
  await checkDigest(new TextEncoder().encode(text), expectedSha256);
  return JSON.parse(text) as unknown;
}
