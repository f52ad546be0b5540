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

/** What a gzip file holds; a damaged file fails the read. */
export async function gunzip(bytes: Uint8Array): Promise<Uint8Array> {
  const inflate = new DecompressionStream('gzip');
  const writer = inflate.writable.getWriter();
  // The whole file goes in as one chunk; the stream's own promises report a damaged file through the read.
  writer.write(bytes as BufferSource).catch(() => undefined);
  writer.close().catch(() => undefined);
  return new Uint8Array(await new Response(inflate.readable).arrayBuffer());
}
