// Refills the marker group from the view's inputs (strokes join it after, strokeLayer.ts) and returns what the relabel
// needs: each clustered marker's element and Leaflet position. A marker whose looks did not change keeps its element
// (moved if its place changed), so a rebuild restyles only the markers that really changed. A refill that makes many
// markers (a map's first) can run in slices, so no single task holds the page for long.
import type { LayerGroup, Map as LeafletMap, Marker } from 'leaflet';
import type { LatLngPair } from './coordinates';
import type { ClusterEntry } from './labelClusters';
import type { LeafletModule } from './leafletLoader';
import { MARKER_RISE_OFFSET } from './markerStyle';
import type { MarkerSpec, MarkerTarget } from './markerElements';

export interface MarkerClickInfo {
  readonly target: MarkerTarget;
  readonly ctrlKey: boolean;
}

export interface BuiltMarker {
  readonly spec: MarkerSpec;
  readonly marker: Marker;
  readonly element: HTMLElement;
}

export interface RebuildOptions {
  readonly L: LeafletModule;
  readonly group: LayerGroup;
  readonly specs: readonly MarkerSpec[];
  readonly onMarkerClick: (info: MarkerClickInfo) => void;
}

function stopLeftPress(event: Event): void {
  if ((event as MouseEvent).button === 0) event.stopPropagation();
}

// The marker under a held left button, per group. A Room state can rebuild the markers between press and
// release; the browser then sends no click to either element, so a release on the same marker's new element
// counts as its click.
const pressedMarkers = new WeakMap<LayerGroup, { readonly key: string; readonly element: HTMLElement }>();

function pressMarker(group: LayerGroup, key: string, element: HTMLElement, event: MouseEvent): void {
  if (event.button !== 0) return;
  pressedMarkers.set(group, { key, element });
  const release = () => setTimeout(() => pressedMarkers.delete(group), 0);
  window.addEventListener('mouseup', release, { capture: true, once: true });
}

function releasedOnRebuilt(group: LayerGroup, key: string, event: MouseEvent): boolean {
  const pressed = pressedMarkers.get(group);
  if (event.button !== 0 || pressed === undefined || pressed.key !== key || pressed.element.isConnected) return false;
  pressedMarkers.delete(group);
  return true;
}

interface KeptMarker {
  readonly built: BuiltMarker;
  /** Everything that decided the element when it was made (the relabel changes its badge later). */
  readonly looks: string;
  /** The spec the element's handlers answer for; a kept marker takes the newest. */
  readonly current: { spec: MarkerSpec };
}

/**
 * A group's markers: those of the last rebuild by key, and those an unfinished pass replaced, which stay on the map
 * until a pass finishes, so nothing blinks out while the new ones are made.
 */
interface GroupMarkers {
  kept: Map<string, KeptMarker>;
  readonly retiring: Set<KeptMarker>;
  pass: MarkerPass | null;
}

const groupMarkers = new WeakMap<LayerGroup, GroupMarkers>();

/** While a pass that yields between slices is unfinished, its new markers are made hidden with this class. */
export const MARKER_PENDING_CLASS = 'is-marker-pending';

// Everything that decides what the element is; its place is not part of it.
function looksOf(spec: MarkerSpec): string {
  return [
    spec.className,
    spec.title,
    spec.color,
    spec.scale,
    spec.iconSize.join(','),
    spec.iconAnchor.join(','),
    spec.zIndexOffset,
    JSON.stringify(spec.target),
    spec.content.outerHTML,
  ].join('\u0000');
}

function makeMarker(options: RebuildOptions, spec: MarkerSpec, pending: boolean): KeptMarker | null {
  const { L, group } = options;
  const current = { spec };
  const className = pending ? `${spec.className} ${MARKER_PENDING_CLASS}` : spec.className;
  const icon = L.divIcon({ html: spec.content, className, iconSize: spec.iconSize, iconAnchor: spec.iconAnchor });
  const marker = L.marker(spec.latLng, {
    icon,
    title: spec.title,
    keyboard: true,
    riseOnHover: true,
    riseOffset: MARKER_RISE_OFFSET,
    zIndexOffset: spec.zIndexOffset,
    bubblingMouseEvents: false,
  });
  marker.on('click', (event) => {
    const original = (event as unknown as { originalEvent?: MouseEvent }).originalEvent;
    options.onMarkerClick({ target: current.spec.target, ctrlKey: !!original?.ctrlKey });
  });
  marker.addTo(group);
  const element = marker.getElement();
  if (!element) {
    group.removeLayer(marker);
    return null;
  }
  element.style.setProperty('--marker-scale', String(spec.scale));
  element.style.setProperty('--marker-tone', spec.color);
  element.style.setProperty('--extract-tone', spec.color);
  element.style.color = spec.color;
  element.addEventListener('mousedown', stopLeftPress);
  element.addEventListener('mousedown', (event) => pressMarker(group, current.spec.key, element, event));
  element.addEventListener('mouseup', (event) => {
    if (releasedOnRebuilt(group, current.spec.key, event))
      options.onMarkerClick({ target: current.spec.target, ctrlKey: event.ctrlKey });
  });
  element.addEventListener('pointerdown', stopLeftPress);
  return { built: { spec, marker, element }, looks: looksOf(spec), current };
}

function samePlace(a: LatLngPair, b: LatLngPair): boolean {
  return a[0] === b[0] && a[1] === b[1];
}

/** Passes that make at least this many markers anew may yield between slices (a map's first pass, a language). */
export const SLICED_PASS_MIN_NEW = 48;

/**
 * One refill of a group: the specs are taken in order, each keeping the marker of its key when the looks are the
 * same, else getting a new one. A sliced pass makes its new markers hidden and may be advanced a slice at a time;
 * the markers it replaces stay until it finishes, and finishing removes them and shows the new ones at once. A
 * pass begun while another is unfinished takes over the markers that one made.
 */
export class MarkerPass {
  private readonly before: Map<string, KeptMarker>;
  private readonly after = new Map<string, KeptMarker>();
  private readonly built: BuiltMarker[] = [];
  private readonly made: HTMLElement[] = [];
  private next = 0;
  private over = false;
  /** Whether this pass yields between slices; decided when it begins. */
  readonly sliced: boolean;

  constructor(
    private readonly options: RebuildOptions,
    private readonly markers: GroupMarkers,
    allowSlices: boolean,
  ) {
    this.before = markers.kept;
    const fresh = options.specs.reduce((n, spec) => (this.before.get(spec.key)?.current.spec === spec ? n : n + 1), 0);
    this.sliced = allowSlices && fresh >= SLICED_PASS_MIN_NEW;
  }

  get done(): boolean {
    return this.next >= this.options.specs.length;
  }

  /** Makes or keeps markers in order until all are done or `stop` says so (asked after each one). */
  advance(stop: () => boolean = () => false): boolean {
    const { specs } = this.options;
    while (!this.over && this.next < specs.length) {
      const spec = specs[this.next++];
      this.take(spec);
      if (stop()) break;
    }
    return this.done;
  }

  private take(spec: MarkerSpec): void {
    const old = this.after.has(spec.key) ? undefined : this.before.get(spec.key);
    let kept: KeptMarker | null;
    // The very spec the marker was made or last kept for (a memo handed it back) needs no comparing.
    if (old && (old.current.spec === spec || old.looks === looksOf(spec))) {
      this.before.delete(spec.key);
      if (!samePlace(old.built.spec.latLng, spec.latLng)) old.built.marker.setLatLng(spec.latLng);
      old.current.spec = spec;
      kept = { ...old, built: { ...old.built, spec } };
    } else {
      // Pins and positions are the user's own and never wait; the map's points wait to be grouped.
      const pending = this.sliced && spec.target.type !== 'pin' && spec.target.type !== 'self-position';
      kept = makeMarker(this.options, spec, pending);
      if (kept && pending) this.made.push(kept.built.element);
    }
    if (!kept) return;
    // A second spec of one key is kept under a name no spec has, so the next rebuild removes it.
    this.after.set(this.after.has(spec.key) ? `${spec.key}\u0000${this.built.length}` : spec.key, kept);
    this.built.push(kept.built);
  }

  /**
   * Finishes the pass (making whatever is left), removes the markers no spec kept and returns the markers in spec
   * order; `beforeShown` runs before the new markers of a sliced pass are shown (the relabel, so a hidden cluster
   * member never appears).
   */
  finish(beforeShown?: (built: BuiltMarker[]) => void): BuiltMarker[] {
    this.advance();
    this.close();
    const { group } = this.options;
    for (const gone of this.before.values()) group.removeLayer(gone.built.marker);
    for (const gone of this.markers.retiring) group.removeLayer(gone.built.marker);
    this.markers.retiring.clear();
    this.markers.kept = this.after;
    beforeShown?.(this.built);
    for (const element of this.made) element.classList.remove(MARKER_PENDING_CLASS);
    // Markers kept from an unfinished pass are still hidden.
    for (const { element } of this.built)
      if (element.classList.contains(MARKER_PENDING_CLASS)) element.classList.remove(MARKER_PENDING_CLASS);
    return this.built;
  }

  /** Ends an unfinished pass that another replaces: its markers join the group's, those it replaced retire. */
  private abandon(): void {
    this.close();
    for (const [key, kept] of this.after) {
      const replaced = this.before.get(key);
      if (replaced && replaced !== kept) this.markers.retiring.add(replaced);
      this.before.set(key, kept);
    }
    this.markers.kept = this.before;
  }

  private close(): void {
    this.over = true;
    if (this.markers.pass === this) this.markers.pass = null;
  }

  /** Starts a pass over the group; one still running is abandoned to it. */
  static begin(options: RebuildOptions, allowSlices = false): MarkerPass {
    const { group } = options;
    let markers = groupMarkers.get(group);
    if (!markers) {
      markers = { kept: new Map(), retiring: new Set(), pass: null };
      groupMarkers.set(group, markers);
    }
    markers.pass?.abandon();
    const ours = new Set<unknown>([...markers.kept.values(), ...markers.retiring].map((kept) => kept.built.marker));
    // Whatever else the group holds (strokes) is drawn anew by the caller.
    group.eachLayer((layer) => {
      if (!ours.has(layer)) group.removeLayer(layer);
    });
    const pass = new MarkerPass(options, markers, allowSlices);
    markers.pass = pass;
    return pass;
  }
}

export function rebuildMarkers(options: RebuildOptions): BuiltMarker[] {
  return MarkerPass.begin(options).finish();
}

/** Cluster entries for the markers that may be grouped, anchored at their current pixel positions. */
export function clusterEntries(map: LeafletMap, built: readonly BuiltMarker[]): ClusterEntry[] {
  const entries: ClusterEntry[] = [];
  for (const { spec, element } of built) {
    const cluster = spec.cluster;
    if (!cluster) continue;
    const point = map.latLngToContainerPoint(spec.latLng);
    entries.push({
      key: cluster.key,
      kind: cluster.kind,
      group: cluster.group,
      element,
      anchor: { x: point.x, y: point.y },
      title: spec.title,
      taskId: cluster.taskId,
      score: cluster.score,
    });
  }
  return entries;
}
