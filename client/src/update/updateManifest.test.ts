// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import {
  cachedUpdateCheck,
  classifyUpdate,
  fetchUpdateManifest,
  parseUpdateManifest,
  type FetchOperation,
} from './updateManifest';
import type { UpdateCheckResult } from './appUpdateCheck';

const good = {
  version: '0.2.0',
  protocolMajor: 3,
  releaseNotesUrl: 'https://downloads.halvane.app/releases/0.2.0/',
  downloadUrl: 'https://downloads.halvane.app/releases/0.2.0/setup.exe',
};
const URL_ = 'https://downloads.halvane.app/update.json';

describe('parseUpdateManifest', () => {
  it('keeps the four fields, ignores others and reads 3.0 as 3', () => {
    expect(parseUpdateManifest({ ...good, protocolMajor: 3.0, extra: [1] })).toEqual(good);
  });

  it.each<[string, unknown]>([
    ['an array', [good]],
    ['null', null],
    ['a bare string', '0.2.0'],
    ['protocolMajor 0', { ...good, protocolMajor: 0 }],
    ['protocolMajor -1', { ...good, protocolMajor: -1 }],
    ['protocolMajor 2.5', { ...good, protocolMajor: 2.5 }],
    ['protocolMajor "3"', { ...good, protocolMajor: '3' }],
    ['protocolMajor past safe integers', { ...good, protocolMajor: 2 ** 53 }],
    [
      'no protocolMajor',
      { version: good.version, releaseNotesUrl: good.releaseNotesUrl, downloadUrl: good.downloadUrl },
    ],
    ['an invalid version', { ...good, version: 'v0.2.0' }],
    ['plain HTTP download', { ...good, downloadUrl: 'http://downloads.halvane.app/releases/x' }],
    ['a user name', { ...good, downloadUrl: 'https://me@downloads.halvane.app/releases/x' }],
    ['a fragment', { ...good, releaseNotesUrl: 'https://downloads.halvane.app/releases/#top' }],
    ['a 2049-character URL', { ...good, downloadUrl: `https://downloads.halvane.app/${'a'.repeat(2049 - 30)}` }],
    ['a loopback URL', { ...good, downloadUrl: 'http://127.0.0.1:8080/setup.exe' }],
  ])('refuses %s as a whole', (_name, value) => expect(() => parseUpdateManifest(value)).toThrow('Invalid manifest'));

  it('accepts loopback URLs only when allowed', () => {
    const local = { ...good, downloadUrl: 'http://127.0.0.1:8080/setup.exe' };
    expect(parseUpdateManifest(local, true).downloadUrl).toBe(local.downloadUrl);
  });

  it('holds store manifests to the store destinations', () => {
    expect(() => parseUpdateManifest(good, false, 'store')).toThrow('Invalid Store update destination');
  });
});

describe('classifyUpdate', () => {
  it.each<[string, number, string]>([
    ['0.1.9', 4, 'none'],
    ['0.1.8', 3, 'none'],
    ['0.1.9+later', 2, 'none'],
    ['0.2.0', 3, 'available'],
    ['0.2.0-beta.1', 3, 'available'],
    ['0.2.0', 4, 'required'],
    ['0.2.0', 2, 'required'],
  ])('%s with protocol %i -> %s', (version, protocolMajor, kind) => {
    const manifest = { ...good, version, protocolMajor };
    const result = classifyUpdate(manifest, '0.1.9');
    expect(result.kind).toBe(kind);
    expect(result.manifest).toEqual(kind === 'none' ? undefined : manifest);
  });

  it('fails for an invalid current version', () => {
    expect(() => classifyUpdate(good, '0.1')).toThrow('Invalid semantic version');
  });
});

function bytesResponse(chunks: Uint8Array[], init: ResponseInit = {}): Response {
  const stream = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(chunk);
      controller.close();
    },
  });
  return new Response(stream, init);
}
const encode = (text: string) => new TextEncoder().encode(text);
const padded = (size: number) => {
  const json = JSON.stringify(good);
  return encode(json + ' '.repeat(size - json.length));
};

describe('fetchUpdateManifest', () => {
  it('sends one uncached, credential-free GET that refuses redirects', async () => {
    const fetchOperation = vi.fn<FetchOperation>().mockResolvedValue(Response.json(good));
    const result = await fetchUpdateManifest(URL_, '0.1.9', false, fetchOperation);
    expect(result).toMatchObject({ status: 'checked', state: { kind: 'available', manifest: good } });
    expect(typeof result.checkedAt).toBe('number');
    const [url, init] = fetchOperation.mock.calls[0];
    expect(url).toBe(URL_);
    expect(init).toMatchObject({
      cache: 'no-store',
      credentials: 'omit',
      redirect: 'error',
      headers: { accept: 'application/json' },
    });
    expect(init.signal).toBeInstanceOf(AbortSignal);
  });

  it.each(['', 'http://downloads.halvane.app/update.json', 'http://127.0.0.1:9/update.json'])(
    'fetches nothing for %j',
    async (url) => {
      const fetchOperation = vi.fn<FetchOperation>();
      expect(await fetchUpdateManifest(url, '0.1.9', false, fetchOperation)).toEqual({ status: 'unconfigured' });
      expect(fetchOperation).not.toHaveBeenCalled();
    },
  );

  it.each<[string, () => Response, string]>([
    ['exactly 16384 bytes', () => bytesResponse([padded(16384)]), 'checked'],
    [
      'a leading byte-order mark',
      () => bytesResponse([new Uint8Array([0xef, 0xbb, 0xbf]), encode(JSON.stringify(good))]),
      'checked',
    ],
    [
      'a missing Content-Length over chunks',
      () => bytesResponse([padded(16384).slice(0, 100), padded(16384).slice(100)]),
      'checked',
    ],
    [
      '16385 bytes without a declared length',
      () => bytesResponse([padded(16385).slice(0, 9000), padded(16385).slice(9000)]),
      'failed',
    ],
    [
      'a declared length of 16385',
      () => bytesResponse([encode(JSON.stringify(good))], { headers: { 'content-length': '16385' } }),
      'failed',
    ],
    [
      'invalid UTF-8',
      () => bytesResponse([encode('{"version":"0.2.0"'), new Uint8Array([0xff]), encode('}')]),
      'failed',
    ],
    ['bad JSON', () => bytesResponse([encode('{"version":')]), 'failed'],
    ['status 304', () => new Response(null, { status: 304 }), 'failed'],
    ['status 404', () => Response.json(good, { status: 404 }), 'failed'],
    ['an invalid manifest', () => Response.json({ ...good, protocolMajor: 0 }), 'failed'],
  ])('%s -> %s', async (_name, answer, status) => {
    expect((await fetchUpdateManifest(URL_, '0.1.9', false, () => Promise.resolve(answer()))).status).toBe(status);
  });

  it('fails on a network error or a refused redirect', async () => {
    expect(await fetchUpdateManifest(URL_, '0.1.9', false, () => Promise.reject(new TypeError('redirect')))).toEqual({
      status: 'failed',
    });
  });

  it('gives up after five seconds, counting a slow body', async () => {
    vi.useFakeTimers();
    try {
      const fetchOperation: FetchOperation = (_url, init) =>
        Promise.resolve(
          new Response(
            new ReadableStream<Uint8Array>({
              start(controller) {
                controller.enqueue(encode('{'));
                init.signal?.addEventListener('abort', () => controller.error(new Error('aborted')));
              },
            }),
          ),
        );
      const pending = fetchUpdateManifest(URL_, '0.1.9', false, fetchOperation);
      await vi.advanceTimersByTimeAsync(4999);
      let settled = false;
      void pending.then(() => (settled = true));
      await vi.advanceTimersByTimeAsync(0);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(await pending).toEqual({ status: 'failed' });
    } finally {
      vi.useRealTimers();
    }
  });

  it('follows the caller abort, even one that came first', async () => {
    const seen: AbortSignal[] = [];
    const fetchOperation: FetchOperation = (_url, init) => {
      seen.push(init.signal!);
      if (init.signal!.aborted) return Promise.reject(new Error('aborted'));
      return new Promise((_done, fail) => init.signal!.addEventListener('abort', () => fail(new Error('aborted'))));
    };
    const caller = new AbortController();
    const pending = fetchUpdateManifest(URL_, '0.1.9', false, fetchOperation, caller.signal);
    caller.abort();
    expect(await pending).toEqual({ status: 'failed' });
    const done = new AbortController();
    done.abort();
    expect(await fetchUpdateManifest(URL_, '0.1.9', false, fetchOperation, done.signal)).toEqual({ status: 'failed' });
    expect(seen[1].aborted).toBe(true);
  });
});

describe('cachedUpdateCheck', () => {
  const signal = new AbortController().signal;

  it('shares the check in flight and reuses any result for 30 seconds', async () => {
    let now = 1000;
    const results: UpdateCheckResult[] = [
      { status: 'failed' },
      { status: 'checked', state: { kind: 'none' }, checkedAt: 2 },
    ];
    const check = vi.fn(() => Promise.resolve(results.shift()!));
    const cached = cachedUpdateCheck(check, () => now);
    const first = cached(signal);
    expect(cached(signal)).toBe(first);
    expect(await first).toEqual({ status: 'failed' });
    now += 29_999;
    expect(await cached(signal)).toEqual({ status: 'failed' });
    expect(check).toHaveBeenCalledTimes(1);
    now += 1;
    expect((await cached(signal)).status).toBe('checked');
    expect(check).toHaveBeenCalledTimes(2);
  });

  it('treats a clock that went back as stale and a rejection as failed', async () => {
    let now = 50_000;
    const check = vi
      .fn<(s: AbortSignal) => Promise<UpdateCheckResult>>()
      .mockRejectedValueOnce(new Error('x'))
      .mockResolvedValue({ status: 'unconfigured' });
    const cached = cachedUpdateCheck(check, () => now);
    expect(await cached(signal)).toEqual({ status: 'failed' });
    now -= 1;
    expect(await cached(signal)).toEqual({ status: 'unconfigured' });
    expect(check).toHaveBeenCalledTimes(2);
  });
});
