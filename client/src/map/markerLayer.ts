// Refills the marker group from the view's inputs and returns what the relabel needs: each clustered marker's element
// and Leaflet position. The markers live in one layer of the group (markerSet.ts), made in batches from markup. A
// marker whose looks did not change keeps its element (moved if its place changed), so a rebuild restyles only the
// markers that really changed. A refill that makes many markers (a map's first) can run in slices, so no single task
// holds the page for long.
import type { LayerGroup, Map as LeafletMap } from 'leaflet';
import type { LatLngPair } from './coordinates';
import type { ClusterEntry, ClusterState, PlannedEntry } from './labelClusters';
import type { LeafletModule } from './leafletLoader';
import type { MarkerSpec, MarkerTarget } from './markerElements';
import { createMarkerSet, type MarkerLook, type MarkerSet, type NewMarker } from './markerSet';

export interface MarkerClickInfo {
  readonly target: MarkerTarget;
  readonly ctrlKey: boolean;
}

/** One marker of the layer, as its pass's caller sees it. */
export interface MarkerHandle {
  getLatLng(): { readonly lat: number; readonly lng: number };
  /** A click on the marker as the map reports one. */
  fire(type: 'click', data?: { readonly originalEvent?: MouseEvent }): void;
}

export interface BuiltMarker {
  readonly spec: MarkerSpec;
  readonly marker: MarkerHandle;
  readonly element: HTMLElement;
}

export interface RebuildOptions {
  readonly L: LeafletModule;
  readonly group: LayerGroup;
  readonly specs: readonly MarkerSpec[];
  readonly onMarkerClick: (info: MarkerClickInfo) => void;
  /** What a new marker is made with beyond its spec (its cluster state), so the page gets it as it will stay. */
  readonly preset?: (spec: MarkerSpec) => MarkerLook | null;
  /** Gets each new marker's element before it is on the page. */
  readonly prepare?: (element: HTMLElement, spec: MarkerSpec) => void;
  /** Gets the new markers of each batch and the element they go into, before they are put there. */
  readonly measure?: (made: readonly HTMLElement[], host: HTMLElement) => void;
  /**
   * Gets each marker taken from a map shown before (`retainMarkers`) once it is placed again, with the cluster state
   * it shows, where that is known.
   */
  readonly reused?: (element: HTMLElement, spec: MarkerSpec, state: ClusterState | undefined) => void;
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
  built: BuiltMarker;
  /** The spec the element was made from; its looks are worked out only when a rebuild asks. */
  readonly made: MarkerSpec;
  looks: string | null;
  /** The spec the element's handlers answer for; a kept marker takes the newest. */
  readonly current: { spec: MarkerSpec };
}

/**
 * A group's markers: those of the last rebuild by key, and those an unfinished pass replaced, which stay on the map
 * until a pass finishes, so nothing blinks out while the new ones are made.
 */
interface GroupMarkers {
  readonly layer: MarkerSet;
  /** The marker of each element, for the layer's handlers. */
  readonly byElement: WeakMap<HTMLElement, KeptMarker>;
  /** Where a marker's clicks go: the newest pass's callback. */
  onMarkerClick: (info: MarkerClickInfo) => void;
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
    spec.html ?? spec.content.outerHTML,
  ].join('\u0000');
}

function markersOf(L: LeafletModule, group: LayerGroup): GroupMarkers {
  const known = groupMarkers.get(group);
  if (known) return known;
  const byElement = new WeakMap<HTMLElement, KeptMarker>();
  const click = (kept: KeptMarker, ctrlKey: boolean) =>
    markers.onMarkerClick({ target: kept.current.spec.target, ctrlKey });
  const layer = createMarkerSet(L, {
    click: (element, event) => {
      const kept = byElement.get(element);
      if (kept) click(kept, event.ctrlKey);
    },
    press: (element, event) => {
      const kept = byElement.get(element);
      if (kept) pressMarker(group, kept.current.spec.key, element, event);
    },
    release: (element, event) => {
      const kept = byElement.get(element);
      if (kept && releasedOnRebuilt(group, kept.current.spec.key, event)) click(kept, event.ctrlKey);
    },
  });
  const markers: GroupMarkers = {
    layer,
    byElement,
    onMarkerClick: () => {},
    kept: new Map(),
    retiring: new Set(),
    pass: null,
  };
  groupMarkers.set(group, markers);
  return markers;
}

function handleFor(markers: GroupMarkers, kept: KeptMarker): MarkerHandle {
  return {
    getLatLng: () => {
      const [lat, lng] = kept.current.spec.latLng;
      return { lat, lng };
    },
    fire: (_type, data) =>
      markers.onMarkerClick({ target: kept.current.spec.target, ctrlKey: !!data?.originalEvent?.ctrlKey }),
  };
}

function samePlace(a: LatLngPair, b: LatLngPair): boolean {
  return a[0] === b[0] && a[1] === b[1];
}

/** Passes that make at least this many markers anew may yield between slices (a map's first pass, a language). */
export const SLICED_PASS_MIN_NEW = 48;

/** A sliced pass makes its markers in batches this large, so a slice's clock is read between them. */
const SLICE_BATCH = 16;

interface Waiting {
  readonly kept: KeptMarker;
  readonly index: number;
  readonly pending: boolean;
  readonly reuse?: RetainedMarker;
}

interface RetainedMarker {
  /** The spec it was last drawn for. */
  readonly spec: MarkerSpec;
  readonly element: HTMLElement;
  /** The cluster state its page shows, where the relabel wrote it. */
  readonly state: ClusterState | undefined;
}

// The markers of maps shown before, by key. A map shown again takes back each marker whose looks are the same (the
// view's memo mostly hands it the very same specs), cluster state and all, instead of making it anew. The newest are
// kept, a few maps' worth.
const retainedMarkers = new Map<string, RetainedMarker>();
const RETAINED_MARKERS_LIMIT = 2400;

/**
 * Keeps the markers of a group leaving the map for a later pass of the same specs; `stateOf` gives the cluster state
 * a marker's page shows. The markers of an unfinished pass are not kept.
 */
export function retainMarkers(
  group: LayerGroup,
  stateOf: (element: HTMLElement, key: string) => ClusterState | undefined,
): void {
  const markers = groupMarkers.get(group);
  if (!markers || markers.pass) return;
  for (const [key, kept] of markers.kept) {
    const { element } = kept.built;
    const spec = kept.current.spec;
    // A second marker of one key is kept under a name of its own; it is not worth keeping.
    if (key !== spec.key) continue;
    retainedMarkers.delete(key);
    retainedMarkers.set(key, {
      spec,
      element,
      state: spec.cluster ? stateOf(element, spec.cluster.key) : undefined,
    });
  }
  for (const key of retainedMarkers.keys()) {
    if (retainedMarkers.size <= RETAINED_MARKERS_LIMIT) break;
    retainedMarkers.delete(key);
  }
}

function takeRetained(spec: MarkerSpec): RetainedMarker | undefined {
  const retained = retainedMarkers.get(spec.key);
  if (!retained) return undefined;
  retainedMarkers.delete(spec.key);
  if (retained.element.isConnected) return undefined;
  return retained.spec === spec || looksOf(retained.spec) === looksOf(spec) ? retained : undefined;
}

/**
 * One refill of a group: the specs are taken in order, each keeping the marker of its key when the looks are the
 * same, else getting a new one; new ones are made together, in one batch, or in several when the pass is sliced. A
 * sliced pass makes its new markers hidden and may be advanced a slice at a time; the markers it replaces stay
 * until it finishes, and finishing removes them and shows the new ones at once. A pass begun while another is
 * unfinished takes over the markers that one made.
 */
export class MarkerPass {
  private readonly before: Map<string, KeptMarker>;
  private readonly after = new Map<string, KeptMarker>();
  private readonly built: BuiltMarker[] = [];
  private readonly made: HTMLElement[] = [];
  private waiting: Waiting[] = [];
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
      this.take(specs[this.next++]);
      // A sliced pass makes its markers in small batches, so the time it asks about includes their making.
      if (this.sliced && this.waiting.length >= SLICE_BATCH) this.makeWaiting();
      if (stop()) break;
    }
    this.makeWaiting();
    return this.done;
  }

  private take(spec: MarkerSpec): void {
    const old = this.after.has(spec.key) ? undefined : this.before.get(spec.key);
    // The very spec the marker was made or last kept for (a memo handed it back) needs no comparing.
    if (old && (old.current.spec === spec || (old.looks ??= looksOf(old.made)) === looksOf(spec))) {
      this.before.delete(spec.key);
      if (!samePlace(old.built.spec.latLng, spec.latLng)) this.markers.layer.move(old.built.element, spec.latLng);
      old.current.spec = spec;
      old.built = { ...old.built, spec };
      this.keep(spec.key, old);
      this.built.push(old.built);
      return;
    }
    // Pins and positions are the user's own and never wait; the map's points wait to be grouped.
    const pending = this.sliced && spec.target.type !== 'pin' && spec.target.type !== 'self-position';
    const kept: KeptMarker = { built: null as unknown as BuiltMarker, made: spec, looks: null, current: { spec } };
    this.keep(spec.key, kept);
    this.waiting.push({ kept, index: this.built.length, pending, reuse: takeRetained(spec) });
    this.built.push(null as unknown as BuiltMarker);
  }

  // A second spec of one key is kept under a name no spec has, so the next rebuild removes it.
  private keep(key: string, kept: KeptMarker): void {
    this.after.set(this.after.has(key) ? `${key}\u0000${this.built.length}` : key, kept);
  }

  private makeWaiting(): void {
    const waiting = this.waiting;
    if (waiting.length === 0) return;
    this.waiting = [];
    const { layer, byElement } = this.markers;
    const { preset, prepare, measure, reused } = this.options;
    const elements = layer.make(
      waiting.map(({ kept, pending, reuse }): NewMarker => {
        if (reuse)
          return { spec: kept.made, reuse: reuse.element, look: pending ? { className: MARKER_PENDING_CLASS } : null };
        const look = preset?.(kept.made) ?? null;
        if (!pending) return { spec: kept.made, look };
        const className = look?.className ? `${look.className} ${MARKER_PENDING_CLASS}` : MARKER_PENDING_CLASS;
        return { spec: kept.made, look: { ...look, className } };
      }),
      prepare,
      measure,
    );
    waiting.forEach(({ kept, index, pending, reuse }, i) => {
      const element = elements?.[i];
      if (!element) return;
      if (reuse && element === reuse.element) reused?.(element, kept.made, reuse.state);
      kept.built = { spec: kept.made, marker: handleFor(this.markers, kept), element };
      byElement.set(element, kept);
      this.built[index] = kept.built;
      if (pending) this.made.push(element);
    });
    // Without a map nothing is made: those markers are left out.
    if (!elements) {
      for (const [key, kept] of this.after) if (kept.built === null) this.after.delete(key);
      for (let i = this.built.length - 1; i >= 0; i--) if (this.built[i] === null) this.built.splice(i, 1);
    }
  }

  /**
   * Finishes the pass (making whatever is left), removes the markers no spec kept and returns the markers in spec
   * order; `beforeShown` runs before the new markers of a sliced pass are shown (the relabel, so a hidden cluster
   * member never appears).
   */
  finish(beforeShown?: (built: BuiltMarker[]) => void): BuiltMarker[] {
    this.advance();
    this.close();
    const { layer } = this.markers;
    for (const gone of this.before.values()) layer.drop(gone.built.element);
    for (const gone of this.markers.retiring) layer.drop(gone.built.element);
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
    const markers = markersOf(options.L, group);
    markers.onMarkerClick = options.onMarkerClick;
    markers.pass?.abandon();
    // The group holds the marker layer alone (strokes have a group of their own).
    group.eachLayer((layer) => {
      if (layer !== markers.layer) group.removeLayer(layer);
    });
    if (!group.hasLayer(markers.layer)) group.addLayer(markers.layer);
    const pass = new MarkerPass(options, markers, allowSlices);
    markers.pass = pass;
    return pass;
  }
}

/** The spawns and transits among the specs as the relabel will group them, before any marker is made. */
export function plannedEntries(map: LeafletMap, specs: readonly MarkerSpec[]): PlannedEntry[] {
  const entries: PlannedEntry[] = [];
  for (const spec of specs) {
    const cluster = spec.cluster;
    if (!cluster || cluster.kind === 'task') continue;
    const point = map.latLngToContainerPoint(spec.latLng);
    entries.push({
      key: cluster.key,
      kind: cluster.kind,
      group: cluster.group,
      anchor: { x: point.x, y: point.y },
      size: { width: spec.iconSize[0], height: spec.iconSize[1] },
    });
  }
  return entries;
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
      // The element is made at its icon box, so a spawn's or transit's box needs no layout read.
      size: cluster.kind === 'task' ? undefined : { width: spec.iconSize[0], height: spec.iconSize[1] },
    });
  }
  return entries;
}
