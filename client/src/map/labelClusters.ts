// Relabel: turns cluster results into per-marker states and applies only the
// differences to the DOM. Shifts travel in CSS variables read by the individual
// `translate` property, so they never fight Leaflet's own marker transform; a
// change after a user zoom plays as a Web Animation from the old look.
import {
  clampShift,
  clusterLabels,
  clusterTaskLabels,
  pickRepresentative,
  type ScreenPoint,
  type ScreenRect,
} from './clustering';

export interface ClusterEntry {
  readonly key: string;
  readonly kind: 'spawn' | 'transit' | 'task';
  /** Cluster group; entries of different groups never merge (tasks group by taskId). */
  readonly group: string;
  readonly element: HTMLElement;
  readonly anchor: ScreenPoint;
  readonly title: string;
  readonly taskId?: string;
  /** Task representative score: primary-selected 3, highlighted 2, selected task 1. */
  readonly score?: number;
  /** A spawn's or transit's icon box, the size its element is drawn at; without it the size is read from layout. */
  readonly size?: Size;
}

export interface ClusterState {
  readonly hidden: boolean;
  readonly shiftX: number;
  readonly shiftY: number;
  readonly count: number;
  readonly representativeKey?: string;
}

interface Measured {
  readonly key: string;
  readonly kind: ClusterEntry['kind'];
  readonly group: string;
  readonly anchor: ScreenPoint;
  readonly rect: ScreenRect;
  readonly taskId: string;
  readonly score: number;
}

/** A spawn or transit before its element is made: where it will be and its icon box. */
export interface PlannedEntry {
  readonly key: string;
  readonly kind: 'spawn' | 'transit';
  readonly group: string;
  readonly anchor: ScreenPoint;
  readonly size: { readonly width: number; readonly height: number };
}

export const SPAWN_TRANSITION_MS = 180;
export const TASK_TRANSITION_MS = 230;

export function markerRect(width: number, height: number, anchor: ScreenPoint): ScreenRect {
  const w = width || 32;
  const h = height || 32;
  return { left: anchor.x - w / 2, top: anchor.y - h / 2, right: anchor.x + w / 2, bottom: anchor.y + h / 2 };
}

export function taskMarkerRect(
  icon: { width: number; height: number },
  label: { width: number; height: number; offsetTop: number } | null,
  anchor: ScreenPoint,
): ScreenRect {
  const w = icon.width || 36;
  const h = icon.height || 36;
  const iconLeft = anchor.x - w / 2;
  const iconTop = anchor.y - h / 2;
  const labelWidth = label?.width ?? 0;
  const labelHeight = label?.height ?? 0;
  const labelTop = iconTop + (label ? label.offsetTop : (h * 34) / 36);
  return {
    left: Math.min(iconLeft, anchor.x - labelWidth / 2),
    top: iconTop,
    right: Math.max(iconLeft + w, anchor.x + labelWidth / 2),
    bottom: Math.max(iconTop + h, labelTop + labelHeight),
  };
}

interface Size {
  readonly width: number;
  readonly height: number;
}

interface MarkerSizes {
  readonly icon: Size;
  readonly label: (Size & { readonly offsetTop: number }) | null;
}

// Rendered sizes by everything that decides them (the icon's inline box and scale, its classes,
// the label's markup), so a rebuilt marker is measured without reading layout: a read forces
// the style and layout of every fresh marker, hidden ones included, before the relabel's own
// writes, and the browser then does that work twice.
const sizeCache = new Map<string, MarkerSizes>();
const SIZE_CACHE_LIMIT = 4000;
const CLUSTER_CLASSES = /(^|\s)(is-cluster-hidden|cluster-transition-active)(?=\s|$)/g;

function sizeKey(el: HTMLElement, label: HTMLElement | null): string {
  const s = el.style;
  const base = `${globalThis.devicePixelRatio ?? 1}|${s.width}|${s.height}|${s.marginLeft}|${s.marginTop}|${s.getPropertyValue('--marker-scale')}|${el.className.replace(CLUSTER_CLASSES, '')}`;
  return label ? `${base}|${label.outerHTML}` : base;
}

function readSizes(el: HTMLElement, label: HTMLElement | null): MarkerSizes {
  return {
    icon: { width: el.offsetWidth, height: el.offsetHeight },
    label: label ? { width: label.offsetWidth, height: label.offsetHeight, offsetTop: label.offsetTop } : null,
  };
}

function sizesOf(el: HTMLElement, label: HTMLElement | null): MarkerSizes {
  const key = sizeKey(el, label);
  const known = sizeCache.get(key);
  if (known) return known;
  const sizes = readSizes(el, label);
  // A marker outside the rendered page measures 0 and is not remembered.
  if (sizes.icon.width > 0 && sizes.icon.height > 0) {
    if (sizeCache.size >= SIZE_CACHE_LIMIT) sizeCache.clear();
    sizeCache.set(key, sizes);
  }
  return sizes;
}

/**
 * Remembers the rendered sizes of task markers not yet on the page: a copy of each look not measured before is laid
 * out in `host`, where the markers go, and read there. Read after the markers are placed, the same sizes would force
 * the style and layout of every new marker inside the pass; read here, that work is left to the frame that paints
 * them.
 */
export function measureNewMarkers(elements: readonly HTMLElement[], host: HTMLElement): void {
  const copies: [string, HTMLElement, HTMLElement | null][] = [];
  const keys = new Set<string>();
  for (const el of elements) {
    if (!el.classList.contains('task-map-marker')) continue;
    const key = sizeKey(el, el.querySelector<HTMLElement>('.task-map-label'));
    if (sizeCache.has(key) || keys.has(key)) continue;
    keys.add(key);
    const copy = el.cloneNode(true) as HTMLElement;
    // Its size is that of the marker shown: sizes are remembered apart from the cluster classes.
    copy.classList.remove('is-cluster-hidden', 'cluster-transition-active');
    copies.push([key, copy, copy.querySelector<HTMLElement>('.task-map-label')]);
  }
  if (copies.length === 0) return;
  const fragment = host.ownerDocument.createDocumentFragment();
  for (const [, copy] of copies) fragment.append(copy);
  host.append(fragment);
  for (const [key, copy, label] of copies) {
    const sizes = readSizes(copy, label);
    if (sizes.icon.width > 0 && sizes.icon.height > 0) {
      if (sizeCache.size >= SIZE_CACHE_LIMIT) sizeCache.clear();
      sizeCache.set(key, sizes);
    }
  }
  for (const [, copy] of copies) copy.remove();
}

/** Forgets the remembered marker sizes (tests, or a page whose fonts changed). */
export function forgetMarkerSizes(): void {
  sizeCache.clear();
}

/** The screen box a marker groups by, from remembered sizes where its looks were measured before. */
export function markerBox(entry: ClusterEntry): ScreenRect {
  const el = entry.element;
  if (entry.kind === 'task') {
    const { icon, label } = sizesOf(el, el.querySelector<HTMLElement>('.task-map-label'));
    return taskMarkerRect(icon, label, entry.anchor);
  }
  const { icon } = entry.size ? { icon: entry.size } : sizesOf(el, null);
  return markerRect(icon.width, icon.height, entry.anchor);
}

function measure(entry: ClusterEntry): Measured {
  const { key, kind, group, anchor } = entry;
  return { key, kind, group, anchor, rect: markerBox(entry), taskId: entry.taskId ?? group, score: entry.score ?? 0 };
}

/** The state of every entry after clustering; pure apart from reading sizes. */
export function computeClusterStates(entries: readonly ClusterEntry[], gap = 2): Map<string, ClusterState> {
  return statesOf(entries.map(measure), gap);
}

/**
 * The states spawns and transits will take once made, from their places and icon boxes alone, so a marker can be
 * made in its state instead of being changed after it is on the page.
 */
export function plannedClusterStates(entries: readonly PlannedEntry[], gap = 2): Map<string, ClusterState> {
  return statesOf(
    entries.map(({ key, kind, group, anchor, size }) => ({
      key,
      kind,
      group,
      anchor,
      rect: markerRect(size.width, size.height, anchor),
      taskId: group,
      score: 0,
    })),
    gap,
  );
}

// The states of the last few sets of boxes: a map shown again in the same view groups the same boxes.
const lastStates: { readonly boxes: string; readonly states: ReadonlyMap<string, ClusterState> }[] = [];
const LAST_STATES_KEPT = 4;

function statesOf(measured: readonly Measured[], gap: number): Map<string, ClusterState> {
  let boxes = String(gap);
  for (const { key, kind, group, anchor, rect, taskId, score } of measured)
    boxes += `\n${key}\u0000${kind}\u0000${group}\u0000${taskId}\u0000${score}\u0000${anchor.x},${anchor.y}\u0000${rect.left},${rect.top},${rect.right},${rect.bottom}`;
  const known = lastStates.find((last) => last.boxes === boxes);
  if (known) return new Map(known.states);
  const states = groupedStates(measured, gap);
  if (lastStates.length >= LAST_STATES_KEPT) lastStates.shift();
  lastStates.push({ boxes, states: new Map(states) });
  return states;
}

function groupedStates(measured: readonly Measured[], gap: number): Map<string, ClusterState> {
  const states = new Map<string, ClusterState>();
  const groups = new Map<string, Measured[]>();
  const tasks: Measured[] = [];
  for (const m of measured) {
    if (m.kind === 'task') {
      tasks.push(m);
      states.set(m.key, { hidden: false, shiftX: 0, shiftY: 0, count: 1, representativeKey: m.key });
    } else {
      const list = groups.get(m.group);
      if (list) list.push(m);
      else groups.set(m.group, [m]);
      states.set(m.key, { hidden: false, shiftX: 0, shiftY: 0, count: 1 });
    }
  }
  for (const items of groups.values()) {
    for (const cluster of clusterLabels(items, gap)) {
      if (cluster.members.length < 2) continue;
      const rep = cluster.representative;
      states.set(rep.key, { hidden: false, shiftX: 0, shiftY: 0, count: cluster.members.length });
      for (const member of cluster.members) {
        if (member === rep) continue;
        const shift = clampShift(member.anchor, rep.anchor, 22);
        states.set(member.key, { hidden: true, shiftX: shift.x, shiftY: shift.y, count: 1 });
      }
    }
  }
  for (const cluster of clusterTaskLabels(tasks, gap)) {
    if (cluster.members.length < 2) continue;
    const rep = pickRepresentative(cluster, (item) => item.score);
    states.set(rep.key, {
      hidden: false,
      shiftX: 0,
      shiftY: 0,
      count: cluster.members.length,
      representativeKey: rep.key,
    });
    for (const member of cluster.members) {
      if (member === rep) continue;
      const shift = clampShift(member.anchor, rep.anchor, 22);
      states.set(member.key, { hidden: true, shiftX: shift.x, shiftY: shift.y, count: 1, representativeKey: rep.key });
    }
  }
  return states;
}

function sameState(a: ClusterState, b: ClusterState): boolean {
  return (
    a.hidden === b.hidden &&
    a.shiftX === b.shiftX &&
    a.shiftY === b.shiftY &&
    a.count === b.count &&
    a.representativeKey === b.representativeKey
  );
}

// Writes skip values the element already holds: even an unchanged write makes the
// browser recompute the marker's style. An unset shift reads as 0px (the style
// sheet's default), so a fresh marker that stays in place is not touched at all.
function setStyleVar(el: HTMLElement, name: string, value: string): void {
  if ((el.style.getPropertyValue(name) || '0px') !== value) el.style.setProperty(name, value);
}

function setShift(el: HTMLElement, x: number, y: number): void {
  setStyleVar(el, '--cluster-shift-x', `${x}px`);
  setStyleVar(el, '--cluster-shift-y', `${y}px`);
}

function setClass(el: HTMLElement, name: string, on: boolean): void {
  if (el.classList.contains(name) !== on) el.classList.toggle(name, on);
}

function setHiddenAccess(el: HTMLElement, hidden: boolean): void {
  setClass(el, 'is-cluster-hidden', hidden);
  if (el.inert !== hidden) el.inert = hidden;
  if (hidden) {
    if (el.getAttribute('aria-hidden') !== 'true') el.setAttribute('aria-hidden', 'true');
  } else if (el.hasAttribute('aria-hidden')) {
    el.removeAttribute('aria-hidden');
  }
  const tabIndex = hidden ? -1 : 0;
  if (el.tabIndex !== tabIndex || !el.hasAttribute('tabindex')) el.tabIndex = tabIndex;
}

/**
 * The shift and hiding of a state as a marker not yet on the page is made with them, the same as the relabel would
 * write them: made so, its first style pass already has them and the relabel finds nothing of them to change (tell
 * the clusterer with `made`, count 1).
 */
export function clusterLook(state: ClusterState): {
  readonly className?: string;
  readonly style: string;
  readonly concealed: boolean;
} {
  // An unset shift reads as 0px, so none is written for it.
  const style =
    (state.shiftX !== 0 ? `--cluster-shift-x:${state.shiftX}px;` : '') +
    (state.shiftY !== 0 ? `--cluster-shift-y:${state.shiftY}px;` : '');
  return state.hidden ? { className: 'is-cluster-hidden', style, concealed: true } : { style, concealed: false };
}

// A marker is made without its count badge, which most never show; the first count of two or more adds it after
// the glyph, where it paints above the glyph and below what follows.
function countBadge(el: HTMLElement, badgeClass: string): HTMLElement {
  const badge = el.ownerDocument.createElement('span');
  badge.className = badgeClass;
  const glyph = el.querySelector('.map-glyph');
  if (glyph) glyph.after(badge);
  else el.append(badge);
  return badge;
}

function setCount(el: HTMLElement, badgeClass: string, count: number, title: string): void {
  const badge = el.querySelector<HTMLElement>(`.${badgeClass}`) ?? (count < 2 ? null : countBadge(el, badgeClass));
  if (badge) {
    const text = count < 2 ? '' : String(count);
    if (badge.hidden !== count < 2) badge.hidden = count < 2;
    if (badge.textContent !== text) badge.textContent = text;
  }
  const wanted = count < 2 ? title : `${title} · ${count}`;
  if (el.title !== wanted) el.title = wanted;
}

function badgeClassOf(entry: ClusterEntry): string {
  return entry.kind === 'task' ? 'task-cluster-count' : 'spawn-cluster-count';
}

const SPAWN_SLIDE_MS = 170;
/** How far outside the view a marker still animates (its box and slide reach in). */
const VIEW_MARGIN = 80;
const TASK_SLIDE_MS = 210;
const SPAWN_HIDDEN_SCALE = 0.88;
const TASK_HIDDEN_SCALE = 0.9;

interface Look {
  readonly opacity: number;
  readonly translate: string;
  readonly scale: number;
}

function hiddenLook(state: ClusterState, scale: number): Look {
  return { opacity: 0, translate: `${state.shiftX}px ${state.shiftY}px`, scale };
}

// From the classes alone, so a conceal reads no style.
function visibleLook(el: HTMLElement): Look {
  const faint = el.classList.contains('is-other-floor');
  return { opacity: faint ? (el.classList.contains('is-selected') ? 0.58 : 0.27) : 1, translate: '0px 0px', scale: 1 };
}

// A Web Animation from the old look to the style the element already holds: it needs no style pass to
// start (a CSS transition does), runs on the compositor and sends no transition events through the page.
function play(el: HTMLElement, from: Look, duration: number, easing: string): void {
  if (typeof el.animate !== 'function') return;
  el.animate([{ ...from }, {}], { duration, easing });
}

/** Keeps the last applied state per marker and touches the DOM only where it changed. */
export class LabelClusterer {
  private states = new Map<string, ClusterState>();
  private anchors = new Map<string, ScreenPoint>();
  /** The element each state was applied to; a new element for a known key is a rebuilt marker. */
  private elements = new Map<string, HTMLElement>();
  private spawnTransitionTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly taskTimers = new Map<string, { timer: ReturnType<typeof setTimeout>; element: HTMLElement }>();
  private transitioning = new Set<HTMLElement>();
  private view: { readonly width: number; readonly height: number } | null = null;
  /** Elements that show a state without this clusterer having relabelled them (`made`). */
  private madeWith = new WeakMap<HTMLElement, ClusterState>();

  private seen(entry: ClusterEntry): boolean {
    const view = this.view;
    if (!view) return true;
    const { x, y } = entry.anchor;
    return x >= -VIEW_MARGIN && y >= -VIEW_MARGIN && x <= view.width + VIEW_MARGIN && y <= view.height + VIEW_MARGIN;
  }

  /** Forget every state (another map, or tear-down) and cancel pending transitions. */
  reset(): void {
    this.cancelTimers();
    this.states = new Map();
    this.anchors = new Map();
    this.elements = new Map();
    this.madeWith = new WeakMap();
  }

  /**
   * Before a marker rebuild: pending transitions end, the last states stay. The
   * next relabel gives each rebuilt marker its last state before anything is
   * measured, so the browser's first style pass of the new elements already has
   * it and only what really changed is written afterwards.
   */
  cancelTransitions(): void {
    this.cancelTimers();
  }

  dispose(): void {
    this.reset();
  }

  stateOf(key: string): ClusterState | undefined {
    return this.states.get(key);
  }

  /**
   * Tells the next relabel that an element not yet relabelled shows this state (a new one made with `clusterLook`
   * shows count 1: no badge, its plain title).
   */
  made(element: HTMLElement, state: ClusterState): void {
    this.madeWith.set(element, state);
  }

  /** The state this clusterer last gave the element, as its key's marker. */
  shownBy(element: HTMLElement, key: string): ClusterState | undefined {
    return this.elements.get(key) === element ? this.states.get(key) : undefined;
  }

  /**
   * With a view size, only markers near the view animate: starting hundreds of animations no one sees
   * costs the frame after a zoom more than the relabel itself.
   */
  relabel(
    entries: readonly ClusterEntry[],
    animate: boolean,
    view?: { readonly width: number; readonly height: number },
  ): void {
    this.view = view ?? null;
    // Writes only, before the measuring below forces the first style pass.
    for (const entry of entries) {
      if (this.elements.get(entry.key) === entry.element) continue;
      const made = this.madeWith.get(entry.element);
      if (made) {
        // It shows that state already.
        this.madeWith.delete(entry.element);
        this.states.set(entry.key, made);
        continue;
      }
      const carried = this.states.get(entry.key);
      if (!carried) continue;
      setShift(entry.element, carried.shiftX, carried.shiftY);
      setHiddenAccess(entry.element, carried.hidden);
      setCount(entry.element, badgeClassOf(entry), carried.count, entry.title);
    }
    const next = computeClusterStates(entries);
    for (const entry of entries) {
      const state = next.get(entry.key)!;
      if (entry.kind === 'task') this.applyTask(entry, state, animate);
      else this.applySpawn(entry, state, animate);
    }
    this.anchors = new Map(entries.map((e) => [e.key, e.anchor]));
    this.elements = new Map(entries.map((e) => [e.key, e.element]));
    this.states = next;
    this.scheduleSpawnTransitionEnd(animate);
  }

  private applySpawn(entry: ClusterEntry, state: ClusterState, animate: boolean): void {
    const el = entry.element;
    const previous = this.states.get(entry.key);
    if (!previous || previous.shiftX !== state.shiftX || previous.shiftY !== state.shiftY)
      setShift(el, state.shiftX, state.shiftY);
    if (!previous || previous.hidden !== state.hidden) {
      setHiddenAccess(el, state.hidden);
      if (animate && previous && this.seen(entry)) {
        el.classList.add('cluster-transition-active');
        this.transitioning.add(el);
        play(
          el,
          state.hidden ? visibleLook(el) : hiddenLook(previous, SPAWN_HIDDEN_SCALE),
          SPAWN_SLIDE_MS,
          state.hidden ? 'ease-in' : 'ease-out',
        );
      }
    }
    if (!previous || previous.count !== state.count) setCount(el, badgeClassOf(entry), state.count, entry.title);
  }

  private scheduleSpawnTransitionEnd(animate: boolean): void {
    if (this.transitioning.size === 0) return;
    if (this.spawnTransitionTimer !== null) clearTimeout(this.spawnTransitionTimer);
    this.spawnTransitionTimer = null;
    const finish = () => {
      this.spawnTransitionTimer = null;
      for (const el of this.transitioning) el.classList.remove('cluster-transition-active');
      this.transitioning = new Set();
    };
    if (animate) this.spawnTransitionTimer = setTimeout(finish, SPAWN_TRANSITION_MS);
    else finish();
  }

  private applyTask(entry: ClusterEntry, state: ClusterState, animate: boolean): void {
    const el = entry.element;
    const previous = this.states.get(entry.key);
    if (previous && sameState(previous, state)) return;
    const pending = this.taskTimers.get(entry.key);
    if (pending) {
      clearTimeout(pending.timer);
      pending.element.classList.remove('cluster-transition-active');
      this.taskTimers.delete(entry.key);
    }
    const moving = animate && this.seen(entry);
    const reveal = moving && previous?.hidden === true && !state.hidden;
    const conceal = moving && previous?.hidden === false && state.hidden;
    if (!previous || previous.count !== state.count) setCount(el, badgeClassOf(entry), state.count, entry.title);
    setShift(el, state.shiftX, state.shiftY);
    if (!previous || previous.hidden !== state.hidden) setHiddenAccess(el, state.hidden);
    if (reveal && previous) {
      // The slide starts from the representative's place.
      const repAnchor = previous.representativeKey ? this.anchors.get(previous.representativeKey) : undefined;
      const start = repAnchor ? clampShift(entry.anchor, repAnchor, 56) : { x: previous.shiftX, y: previous.shiftY };
      el.classList.add('cluster-transition-active');
      play(
        el,
        { opacity: 0, translate: `${start.x}px ${start.y}px`, scale: TASK_HIDDEN_SCALE },
        TASK_SLIDE_MS,
        'ease-out',
      );
      this.endTaskTransition(entry.key, el);
    } else if (conceal) {
      el.classList.add('cluster-transition-active');
      play(el, visibleLook(el), TASK_SLIDE_MS, 'ease-in');
      this.endTaskTransition(entry.key, el);
    }
  }

  private endTaskTransition(key: string, el: HTMLElement): void {
    const timer = setTimeout(() => {
      el.classList.remove('cluster-transition-active');
      this.taskTimers.delete(key);
    }, TASK_TRANSITION_MS);
    this.taskTimers.set(key, { timer, element: el });
  }

  private cancelTimers(): void {
    if (this.spawnTransitionTimer !== null) clearTimeout(this.spawnTransitionTimer);
    this.spawnTransitionTimer = null;
    for (const { timer, element } of this.taskTimers.values()) {
      clearTimeout(timer);
      element.classList.remove('cluster-transition-active');
    }
    this.taskTimers.clear();
    for (const el of this.transitioning) el.classList.remove('cluster-transition-active');
    this.transitioning = new Set();
  }
}
