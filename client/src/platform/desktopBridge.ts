// The one place that knows how the desktop shell exposes itself to the page.
// The shell reads the same contract file, so the two sides cannot drift apart.
import contract from './desktopContract.json';

/** Name of the page global through which the desktop shell offers its commands. */
export const desktopBridgeGlobal: string = contract.bridgeGlobal;
/** Protocol (with its colon, as `location.protocol` reports it) of the shell's own web files. */
export const desktopAssetProtocol = `${contract.assetScheme}:`;
/** Host name of the shell's own web files; under .invalid, so no ordinary page can have it. */
export const desktopAssetHost: string = contract.assetHost;

/** The object the shell injects: one asynchronous command call with named arguments. */
export interface DesktopBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

type BridgeHost = Record<string, unknown>;

function pageWindow(): BridgeHost | null {
  return typeof window === 'undefined' ? null : (window as unknown as BridgeHost);
}

/** The raw global, truthy whenever the shell has injected anything under its name. */
export function rawDesktopBridge(host: BridgeHost | null = pageWindow()): unknown {
  return host === null ? undefined : host[desktopBridgeGlobal];
}

/** The bridge when it offers its invoke operation, else null. */
export function desktopBridge(host: BridgeHost | null = pageWindow()): DesktopBridge | null {
  const candidate = rawDesktopBridge(host);
  if (candidate === null || (typeof candidate !== 'object' && typeof candidate !== 'function')) return null;
  const invokeOperation = (candidate as { invoke?: unknown }).invoke;
  return typeof invokeOperation === 'function' ? (candidate as DesktopBridge) : null;
}

export function hasDesktopBridge(host: BridgeHost | null = pageWindow()): boolean {
  return desktopBridge(host) !== null;
}

/** Text of whatever the shell rejected with: commands fail with plain error texts. */
export function shellErrorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason !== null && typeof reason === 'object') {
    const message = (reason as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  try {
    const json = JSON.stringify(reason);
    if (typeof json === 'string') return json;
  } catch {
    // fall through to the generic text
  }
  return String(reason);
}

/**
 * Calls one shell command. Resolves with the command's result; rejects with an Error
 * whose message is the shell's own text, or "Desktop bridge is not available" outside the shell.
 */
export async function invoke(
  command: string,
  namedArgs: Record<string, unknown> = {},
  host: BridgeHost | null = pageWindow(),
): Promise<unknown> {
  const bridge = desktopBridge(host);
  if (bridge === null) throw new Error('Desktop bridge is not available');
  try {
    return await bridge.invoke(command, namedArgs);
  } catch (reason) {
    throw new Error(shellErrorText(reason));
  }
}

/** A progress channel of the shell bridge, passed as a command argument; null outside the shell. */
export function desktopChannel(onmessage: (message: unknown) => void, host: BridgeHost | null = pageWindow()): unknown {
  const candidate = rawDesktopBridge(host);
  if (candidate === null || (typeof candidate !== 'object' && typeof candidate !== 'function')) return null;
  const make = (candidate as { channel?: unknown }).channel;
  return typeof make === 'function'
    ? (make as (handler: (message: unknown) => void) => unknown).call(candidate, onmessage)
    : null;
}
