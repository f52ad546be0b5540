// The outside origins a page of this build may reach, written into the build
// for the desktop shell's content policy: the shell lets its pages load from
// these and nothing else outside. Computed at build time from the same
// settings the app reads.

export interface ServiceAddresses {
  /** Addresses fetched over http(s): data index, update manifest, Room requests. */
  readonly web: readonly (string | undefined)[];
  /** Addresses also reached by WebSocket (the Room server). */
  readonly sockets: readonly (string | undefined)[];
  /** Hosts whose https origin serves images (the map artwork host). */
  readonly hosts: readonly string[];
}

function originOf(address: string | undefined): URL | null {
  const text = (address ?? '').trim();
  if (text === '') return null;
  try {
    const url = new URL(text);
    return url.protocol === 'https:' || url.protocol === 'http:' ? url : null;
  } catch {
    return null;
  }
}

/** Bare origins ("scheme://host[:port]"), sorted, each once; unset or unusable addresses are left out. */
export function serviceOrigins(addresses: ServiceAddresses): string[] {
  const out = new Set<string>();
  for (const address of addresses.web) {
    const url = originOf(address);
    if (url) out.add(url.origin);
  }
  for (const address of addresses.sockets) {
    const url = originOf(address);
    if (!url) continue;
    out.add(url.origin);
    out.add(`${url.protocol === 'https:' ? 'wss:' : 'ws:'}//${url.host}`);
  }
  for (const host of addresses.hosts) {
    const url = originOf(`https://${host}/`);
    if (url) out.add(url.origin);
  }
  return [...out].sort();
}

/** The file the desktop shell reads from the embedded build. */
export const serviceOriginsFile = 'service-origins.json';
