// Identifiers made on this device.

function randomUuid(): string | null {
  const source = globalThis.crypto as { randomUUID?: () => string } | undefined;
  return typeof source?.randomUUID === 'function' ? source.randomUUID() : null;
}

/** The device identity sent to the Room server: "client-" and a random UUID. */
export function newClientId(): string {
  const uuid = randomUuid();
  if (uuid !== null) return `client-${uuid}`;
  return `client-${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

/** A local identifier: the prefix, "-" and a random UUID (a time and random fraction without one). */
export function newLocalId(prefix: string): string {
  const uuid = randomUuid();
  if (uuid !== null) return `${prefix}-${uuid}`;
  return `${prefix}-${Date.now()}-${String(Math.random())}`;
}
