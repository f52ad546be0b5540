// Fetching the packaged data's files as text, with the start-up failure text a missing file gives.

export const PACKAGED_DATA_FAILED_ERROR = 'Packaged data could not be loaded';

export type FetchText = (url: string) => Promise<string>;

export const fetchText: FetchText = async (url) => {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${PACKAGED_DATA_FAILED_ERROR} (${response.status}; ${url})`);
  return response.text();
};
