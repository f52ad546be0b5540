// Fetching the packaged data's files, with the start-up failure text a missing file gives.

export const PACKAGED_DATA_FAILED_ERROR = 'Packaged data could not be loaded';

export type FetchText = (url: string) => Promise<string>;

export const fetchText: FetchText = async (url) => {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${PACKAGED_DATA_FAILED_ERROR} (${response.status}; ${url})`);
  return response.text();
};

export type FetchBytes = (url: string) => Promise<Uint8Array>;

export const fetchBytes: FetchBytes = async (url) => {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${PACKAGED_DATA_FAILED_ERROR} (${response.status}; ${url})`);
  return new Uint8Array(await response.arrayBuffer());
};

/** Whether the bytes are a gzip file (by its magic number). */
export const isGzip = (bytes: Uint8Array) => bytes.length >= 2 && bytes[0] === 0x1f && bytes[1] === 0x8b;

/**
 * The UTF-8 text a gzip file holds, decoded piece by piece as it is unpacked (no second copy of the unpacked bytes
 * is made); a damaged file fails the read.
 */
export async function gunzipText(bytes: Uint8Array): Promise<string> {
  const inflate = new DecompressionStream('gzip');
  const writer = inflate.writable.getWriter();
  // The whole file goes in as one chunk; the stream's own promises report a damaged file through the read.
  writer.write(bytes as BufferSource).catch(() => undefined);
  writer.close().catch(() => undefined);
  const reader = inflate.readable.getReader();
  const decoder = new TextDecoder();
  let text = '';
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return text + decoder.decode();
    text += decoder.decode(value, { stream: true });
  }
}
