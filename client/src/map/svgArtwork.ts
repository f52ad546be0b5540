// Verified loading of vector map artwork: one program-wide cache of texts,
// SHA-256 checks with one cache-bypassing retry, parsing into an inert
// document, sanitising and showing the floor groups of the floor in force.
import { sanitizeSvg } from './sanitizeSvg';

const SVG_NS = 'http://www.w3.org/2000/svg';
const FAINT_DEFAULT_FLOOR_OPACITY = '0.22';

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

/** Shows the floor's groups, the default floor faintly under another floor, and hides the rest. */
export function applyFloorGroups(root: Element, floorId: string, defaultFloorId: string): { ok: true } | { ok: false; error: string } {
  let hasFloor = false;
  let hasDefault = false;
  for (const group of Array.from(root.children)) {
    if (group.localName !== 'g' || !group.id) continue;
    if (group.id === floorId) hasFloor = true;
    if (group.id === defaultFloorId) hasDefault = true;
    const keepWith = group.getAttribute('data-keep-with-group');
    const style = (group as SVGElement).style;
    if (group.id === floorId || keepWith === floorId) {
      style.removeProperty('display');
      style.removeProperty('opacity');
    } else if (floorId !== defaultFloorId && (group.id === defaultFloorId || keepWith === defaultFloorId)) {
      style.removeProperty('display');
      style.setProperty('opacity', FAINT_DEFAULT_FLOOR_OPACITY);
    } else {
      style.setProperty('display', 'none');
    }
  }
  return hasFloor && hasDefault ? { ok: true } : { ok: false, error: 'Verified Map floor layer is missing' };
}

/** A sanitised SVG element for the floor, ready to be placed over the map box. */
export async function loadMapSvg(
  url: string,
  floorId: string,
  defaultFloorId: string,
  digest: string | null | undefined,
): Promise<SVGSVGElement> {
  const text = await fetchVerifiedSvgText(url, digest);
  const parsed = new DOMParser().parseFromString(text, 'image/svg+xml');
  if (parsed.getElementsByTagName('parsererror').length > 0) throw new Error('Map SVG could not be parsed');
  const source = parsed.documentElement;
  if (source.localName !== 'svg' || source.namespaceURI !== SVG_NS) throw new Error('Map asset is not SVG');
  // Cleaned while it is still in the parsed document, which never runs anything.
  sanitizeSvg(source);
  const root = document.importNode(source, true) as unknown as SVGSVGElement;
  const floors = applyFloorGroups(root, floorId, defaultFloorId);
  if (!floors.ok) throw new Error(floors.error);
  return root;
}
