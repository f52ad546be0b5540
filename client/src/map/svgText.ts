// Verified artwork texts: one program-wide cache, SHA-256 checks with one cache-bypassing retry. Kept apart from
// parsing and sanitising so start-up can ask for the first artwork without loading them.
const textCache = new Map<string, Promise<string>>();

export async function sha256Hex(text: string): Promise<string> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) throw new Error('Map asset integrity check unavailable');
  const digest = await subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

function withRevision(url: string, digest: string): string {
  const base = typeof document !== 'undefined' ? document.baseURI : 'http://localhost/';
  const parsed = new URL(url, base);
  parsed.searchParams.set('eft-revision', digest.slice(0, 16));
  return parsed.href;
}

async function fetchText(url: string, cache: RequestCache): Promise<string> {
  const response = await fetch(url, { cache });
  if (!response.ok) throw new Error(`Map asset request failed (${response.status})`);
  return response.text();
}

async function loadVerified(url: string, digest: string | null): Promise<string> {
  if (!digest) return fetchText(url, 'force-cache');
  const requestUrl = withRevision(url, digest);
  const first = await fetchText(requestUrl, 'force-cache');
  if ((await sha256Hex(first)) === digest) return first;
  // A stale cached copy is the usual cause: ask the network once more.
  const second = await fetchText(requestUrl, 'reload');
  const actual = await sha256Hex(second);
  if (actual === digest) return second;
  throw new Error(`Map asset integrity check failed (${actual} != ${digest}; ${url})`);
}

/** The artwork text, shared by every caller that asks for the same URL and digest. */
export function fetchVerifiedSvgText(url: string, digest: string | null | undefined): Promise<string> {
  const key = `${url}#${digest || 'unchecked'}`;
  const cached = textCache.get(key);
  if (cached) return cached;
  const pending = loadVerified(url, digest || null);
  textCache.set(key, pending);
  pending.catch(() => {
    if (textCache.get(key) === pending) textCache.delete(key);
  });
  return pending;
}
