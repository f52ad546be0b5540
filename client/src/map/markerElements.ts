// Builds what each marker shows from the view's inputs: classes, markup,
// title, colour and cluster membership. The marker layer makes many markers
// from one markup text, so every text and attribute value goes through
// escapeHtml and every colour is six hex digits: no input can become markup.
import type { ExtractPoint, SpawnPoint, TransitPoint } from '../data/types';
import { glyphImageClass, pinGlyphHtml, pixelRatio } from './glyphs';
import type { Language, ManualPin, SelfPositionView, TaskMarker } from './mapTypes';
import {
  isHexColor,
  markerColorFor,
  markerIconSize,
  markerPriority,
  markerScale,
  pinKind,
  safeHexColor,
  type MarkerAppearance,
  type MarkerKind,
} from './markerStyle';
import { escapeHtml, truncateLabel } from './markerText';
import { neutralizeBidi } from '../text/displayText';
import { formatRelativeTime } from '../text/relativeTime';
import type { LabelSettings } from '../preferences/preferences';
import { toLatLng, type LatLngPair } from './coordinates';
import { isPointInMapBox } from './mapBox';
import { MarkerText } from './markerCopy';

export const ARRIVAL_RIPPLE_MS = 2480;

export type { LabelSettings };

export interface MarkerBuildContext {
  readonly mapId: string;
  readonly floorId: string;
  readonly appearance: MarkerAppearance;
  readonly language: Language;
  readonly now: number;
  readonly selectionId?: string | null;
  readonly ripplePinIds: ReadonlySet<string>;
  readonly rangeTargetPinIds: ReadonlySet<string>;
  readonly userColor: string;
  readonly showPinOwner: boolean;
  readonly showPinTime: boolean;
  readonly labels: LabelSettings;
}

export type MarkerTarget =
  | { readonly type: 'pin'; readonly id: string }
  | { readonly type: 'self-position'; readonly id: string }
  | { readonly type: 'spawn'; readonly id: string }
  | { readonly type: 'transit'; readonly id: string }
  | { readonly type: 'extract'; readonly id: string }
  | { readonly type: 'task'; readonly id: string; readonly markerId: string };

export interface MarkerSpec {
  readonly key: string;
  readonly kind: MarkerKind;
  readonly latLng: LatLngPair;
  readonly className: string;
  /** What the marker shows, as an element (made from `html` when first asked for). */
  readonly content: HTMLElement;
  /** The markup of the content, which the marker layer makes the marker from; the content's own when absent. */
  readonly html?: string;
  readonly title: string;
  readonly color: string;
  readonly scale: number;
  readonly iconSize: [number, number];
  readonly iconAnchor: [number, number];
  readonly zIndexOffset: number;
  readonly target: MarkerTarget;
  readonly cluster?: {
    readonly kind: 'spawn' | 'transit' | 'task';
    readonly group: string;
    readonly key: string;
    readonly taskId?: string;
    readonly score?: number;
  };
}

const finite = (point: { x: unknown; y: unknown } | null | undefined): point is { x: number; y: number } =>
  !!point &&
  typeof point.x === 'number' &&
  typeof point.y === 'number' &&
  Number.isFinite(point.x) &&
  Number.isFinite(point.y);

/** An element's markup: the class, other attributes (values escaped here) and inner markup as given. */
function el(tag: string, className: string, inner = '', attributes: Record<string, string | null> = {}): string {
  let attrs = className ? ` class="${escapeHtml(className)}"` : '';
  for (const [name, value] of Object.entries(attributes))
    if (value !== null) attrs += value === '' ? ` ${name}` : ` ${name}="${escapeHtml(value)}"`;
  return `<${tag}${attrs}>${inner}</${tag}>`;
}

function text(value: string): string {
  return escapeHtml(value);
}

function fontPx(size: number): string {
  return `font-size:${Number.isFinite(size) ? size : 8}px`;
}

function ageElement(time: string, ctx: MarkerBuildContext): string {
  return el('span', 'marker-age', text(formatRelativeTime(time, ctx.language, ctx.now)), {
    'data-pin-created-at': time,
  });
}

function classes(...names: (string | false | null | undefined)[]): string {
  return names.filter(Boolean).join(' ');
}

function selected(id: string, ctx: MarkerBuildContext): boolean {
  return !!ctx.selectionId && ctx.selectionId === id;
}

const contentTemplate = typeof document !== 'undefined' ? document.createElement('div') : null;

function parseContent(html: string): HTMLElement {
  const holder = contentTemplate ?? document.createElement('div');
  holder.innerHTML = html;
  const made = holder.firstElementChild as HTMLElement;
  made.remove();
  return made;
}

function spec(
  kind: MarkerKind,
  ctx: MarkerBuildContext,
  rest: Omit<MarkerSpec, 'kind' | 'scale' | 'iconSize' | 'iconAnchor' | 'content' | 'html'>,
  html: string,
): MarkerSpec {
  const { size, anchor } = markerIconSize(kind, ctx.appearance);
  let content: HTMLElement | null = null;
  return {
    kind,
    scale: markerScale(ctx.appearance, kind),
    iconSize: size,
    iconAnchor: anchor,
    ...rest,
    html,
    // Most specs never need an element of their own: the layer parses the markup of many at once.
    get content() {
      content ??= parseContent(html);
      return content;
    },
  };
}

export function pinSpec(pin: ManualPin, ctx: MarkerBuildContext): MarkerSpec | null {
  if (!finite(pin.coordinate)) return null;
  const kind = pinKind(pin.type);
  const color = markerColorFor(ctx.appearance, kind, pin.ownerColor ?? ctx.userColor);
  const parts: string[] = [];
  if (ctx.showPinOwner && pin.ownerDisplayName)
    parts.push(
      el(
        'span',
        'marker-owner',
        text(truncateLabel(neutralizeBidi(pin.ownerDisplayName), ctx.labels.pinLabelMaxLength)),
      ),
    );
  if (ctx.showPinTime) parts.push(ageElement(pin.createdAt, ctx));
  const label =
    parts.length > 0 ? el('div', 'marker-label', parts.join(''), { style: fontPx(ctx.labels.pinLabelFont) }) : '';
  const body = el('span', 'marker-pin', pinGlyphHtml(pin.type) + label, { style: `color:${color}` });
  return spec(
    kind,
    ctx,
    {
      key: `pin:${pin.pinId}`,
      latLng: toLatLng(pin.coordinate),
      className: classes(
        'pin-map-marker',
        `marker-${kind}`,
        selected(pin.pinId, ctx) && 'is-selected',
        ctx.ripplePinIds.has(pin.pinId) && 'is-ripple',
        ctx.rangeTargetPinIds.has(pin.pinId) && 'range-target',
      ),
      title: kind,
      color,
      zIndexOffset: markerPriority.pin,
      target: { type: 'pin', id: pin.pinId },
    },
    body,
  );
}

const FAN_MARKUP =
  '<svg xmlns="http://www.w3.org/2000/svg" class="self-position-fan-glyph" viewBox="0 0 64 64" aria-hidden="true" focusable="false">' +
  '<path class="fan-wedge" d="M32 32L15 4A34 34 0 0 1 49 4Z"/>' +
  '<path class="fan-axis" d="M32 32L32 5"/>' +
  '<path class="fan-arrow" d="M32 1L28.5 8h7z"/></svg>';

export function selfPositionSpec(position: SelfPositionView, ctx: MarkerBuildContext): MarkerSpec | null {
  // A position comes from another member or the scanner: one outside the box is not drawn at all.
  if (position.mapId !== ctx.mapId || !isPointInMapBox(position.coordinate)) return null;
  const color = safeHexColor(position.color, markerColorFor(ctx.appearance, 'self-position', ctx.userColor));
  const yaw = position.direction?.yawDegrees;
  const fan = el('div', 'self-position-fan', FAN_MARKUP, {
    style: `transform:rotate(${typeof yaw === 'number' && Number.isFinite(yaw) ? yaw : 0}deg)`,
  });
  let label = el(
    'span',
    'marker-name',
    text(truncateLabel(neutralizeBidi(position.displayName), ctx.labels.selfPositionLabelMaxLength)),
  );
  if (ctx.showPinTime) label += ageElement(position.updatedAt, ctx);
  const status =
    position.shareStatus === 'off'
      ? MarkerText[ctx.language].onlyYou
      : position.shareStatus === 'pending'
        ? MarkerText[ctx.language].notSharedYet
        : null;
  if (status) label += el('span', 'marker-share-status', text(status));
  let inner =
    fan +
    el('div', 'self-position-core') +
    el('div', 'marker-label self-position-label', label, { style: fontPx(ctx.labels.selfPositionLabelFont) });
  const elapsed =
    typeof position.arrivalAt === 'number' && Number.isFinite(position.arrivalAt)
      ? Math.max(0, ctx.now - position.arrivalAt)
      : Infinity;
  // A negative delay resumes the ripple where it was, so a rebuild does not restart it.
  if (elapsed < ARRIVAL_RIPPLE_MS) inner += el('div', 'arrival-ripple', '', { style: `--arrival-delay:${-elapsed}ms` });
  return spec(
    'self-position',
    ctx,
    {
      key: `self:${position.memberId}`,
      latLng: toLatLng(position.coordinate),
      className: classes('self-position-marker', selected(position.memberId, ctx) && 'is-selected'),
      title: neutralizeBidi(position.displayName),
      color,
      zIndexOffset: markerPriority.selfPosition,
      target: { type: 'self-position', id: position.memberId },
    },
    el('div', 'self-position-body', inner, { style: `color:${color}` }),
  );
}

function otherFloor(coordinate: { floorId?: string }, ctx: MarkerBuildContext): boolean {
  return !!coordinate.floorId && coordinate.floorId !== ctx.floorId;
}

// The width of a marker's glyph at scale 1, as the marker style sizes it.
const GLYPH_PX = 26;
const TASK_GLYPH_PX = 32;

/**
 * The icon with its glyph, in the marker's colour, which the marker element gives it; a clustered marker's count
 * badge is added after the glyph once it has a count.
 */
function markerIcon(
  glyph: string,
  color: string,
  glyphPx: number,
  iconClass = 'marker-icon',
  extra = '',
  attributes: Record<string, string> = {},
): string {
  const image = el('span', `map-glyph map-glyph-image ${glyphImageClass(glyph, color, glyphPx)}`, '', {
    'data-map-glyph': glyph,
    'aria-hidden': 'true',
  });
  return el('span', iconClass, image + extra, attributes);
}

export function spawnSpec(point: SpawnPoint, ctx: MarkerBuildContext): MarkerSpec | null {
  if (!finite(point.coordinate)) return null;
  const kind = `spawn-${point.category}` as MarkerKind;
  const color = markerColorFor(ctx.appearance, kind);
  const floor = point.coordinate.floorId || ctx.floorId;
  return spec(
    kind,
    ctx,
    {
      key: `spawn:${point.spawnId}`,
      latLng: toLatLng(point.coordinate),
      className: classes(
        'derived-map-marker',
        kind,
        otherFloor(point.coordinate, ctx) && 'is-other-floor',
        selected(point.spawnId, ctx) && 'is-selected',
      ),
      title: point.label,
      color,
      zIndexOffset: markerPriority.spawn,
      target: { type: 'spawn', id: point.spawnId },
      cluster: { kind: 'spawn', group: `spawn:${point.category}:${floor}`, key: point.spawnId },
    },
    // The icon alone fills the marker: a body around it would be one more element for each of many.
    markerIcon(point.category, color, GLYPH_PX * markerScale(ctx.appearance, kind)),
  );
}

function visibleLabel(label: string, ctx: MarkerBuildContext, className: string): string {
  return el('div', `marker-label ${className}`, text(truncateLabel(label, ctx.labels.extractLabelMaxLength)), {
    style: fontPx(ctx.labels.extractLabelFont),
  });
}

export function transitSpec(point: TransitPoint, ctx: MarkerBuildContext): MarkerSpec | null {
  if (!finite(point.coordinate)) return null;
  const label = point.destinationName?.[ctx.language] ?? '';
  const color = markerColorFor(ctx.appearance, 'transit');
  const floor = point.coordinate.floorId || ctx.floorId;
  return spec(
    'transit',
    ctx,
    {
      key: `transit:${point.transitId}`,
      latLng: toLatLng(point.coordinate),
      className: classes(
        'derived-map-marker',
        'transit-marker',
        otherFloor(point.coordinate, ctx) && 'is-other-floor',
        selected(point.transitId, ctx) && 'is-selected',
      ),
      title: label,
      color,
      zIndexOffset: markerPriority.transit,
      target: { type: 'transit', id: point.transitId },
      cluster: { kind: 'transit', group: `transit:${floor}`, key: point.transitId },
    },
    el(
      'div',
      'marker-body',
      markerIcon('transit', color, GLYPH_PX * markerScale(ctx.appearance, 'transit'), 'marker-icon extract-icon') +
        visibleLabel(label, ctx, 'transit-label'),
    ),
  );
}

export function extractSpec(point: ExtractPoint, ctx: MarkerBuildContext): MarkerSpec | null {
  if (!finite(point.coordinate)) return null;
  const kind = `extract-${point.category}` as MarkerKind;
  const label = point.displayName?.[ctx.language] ?? '';
  const condition = point.condition?.[ctx.language] || null;
  const color = markerColorFor(ctx.appearance, kind);
  const badge = condition ? el('span', 'extract-condition-badge', '!', { 'aria-hidden': 'true' }) : '';
  return spec(
    kind,
    ctx,
    {
      key: `extract:${point.extractId}`,
      latLng: toLatLng(point.coordinate),
      className: classes(
        'derived-map-marker',
        kind,
        otherFloor(point.coordinate, ctx) && 'is-other-floor',
        selected(point.extractId, ctx) && 'is-selected',
      ),
      title: condition ? `${label} · ${condition}` : label,
      color,
      zIndexOffset: markerPriority.extract,
      target: { type: 'extract', id: point.extractId },
    },
    el(
      'div',
      'marker-body',
      markerIcon('extract', color, GLYPH_PX * markerScale(ctx.appearance, kind), 'marker-icon extract-icon', badge) +
        visibleLabel(label, ctx, 'extract-label'),
    ),
  );
}

export function taskTitle(marker: Pick<TaskMarker, 'label' | 'objectiveLabel'>): string {
  return marker.objectiveLabel && marker.objectiveLabel.trim()
    ? `${marker.label} — ${marker.objectiveLabel}`
    : marker.label;
}

export function taskScore(marker: TaskMarker, selectionId: string | null | undefined): number {
  if (marker.primarySelected) return 3;
  if (marker.highlighted) return 2;
  return selectionId && marker.taskId === selectionId ? 1 : 0;
}

export function taskSpec(marker: TaskMarker, ctx: MarkerBuildContext): MarkerSpec | null {
  if (!finite(marker.coordinate) || otherFloor(marker.coordinate, ctx)) return null;
  const color = markerColorFor(ctx.appearance, 'task');
  const title = taskTitle(marker);
  const icon = markerIcon(
    'task',
    color,
    TASK_GLYPH_PX * markerScale(ctx.appearance, 'task'),
    'marker-icon task-icon',
    marker.attention ? el('span', 'task-attention-ring') : '',
    { role: 'img', 'aria-label': title },
  );
  const n = marker.contributorNames?.length ?? 0;
  const badge =
    n >= 2
      ? el('span', 'task-contributor-badge', text(`×${n}`), { title: MarkerText[ctx.language].contributors(n) })
      : '';
  // The text is the label's own first item, no element of its own: a map has many task labels.
  const label = el(
    'div',
    n >= 2 ? 'marker-label task-map-label has-contributors' : 'marker-label task-map-label',
    text(truncateLabel(marker.label, ctx.labels.taskLabelMaxLength)) + badge,
    { style: fontPx(ctx.labels.taskLabelFont) },
  );
  const highlight =
    marker.highlighted && isHexColor(marker.highlightColor) ? marker.highlightColor.toLowerCase() : null;
  return spec(
    'task',
    ctx,
    {
      key: `task:${marker.markerId}`,
      latLng: toLatLng(marker.coordinate),
      className: classes(
        'task-map-marker',
        marker.attention && 'is-attention',
        marker.highlighted && 'is-highlighted',
        selected(marker.taskId, ctx) && 'is-selected',
        marker.primarySelected && 'is-primary-selected',
      ),
      title,
      color,
      zIndexOffset: markerPriority.task,
      target: { type: 'task', id: marker.taskId, markerId: marker.markerId },
      cluster: {
        kind: 'task',
        group: marker.taskId,
        key: marker.markerId,
        taskId: marker.taskId,
        score: taskScore(marker, ctx.selectionId),
      },
    },
    el('div', 'marker-body', icon + label, { style: highlight ? `--task-highlight:${highlight}` : null }),
  );
}

/** Everything of a task marker its spec reads, as one text: the task records make new markers for every map shown. */
function taskValues(marker: TaskMarker): string {
  const { x, y, floorId } = marker.coordinate ?? {};
  return JSON.stringify([
    marker.markerId,
    marker.taskId,
    x,
    y,
    floorId,
    marker.label,
    marker.objectiveLabel,
    marker.contributorNames?.length ?? 0,
    marker.attention,
    marker.highlighted,
    marker.highlightColor,
    marker.primarySelected,
  ]);
}

export interface MarkerInputs {
  readonly pins: readonly ManualPin[];
  readonly selfPositions: readonly SelfPositionView[];
  readonly spawnPoints: readonly SpawnPoint[];
  readonly transitPoints: readonly TransitPoint[];
  readonly extractPoints: readonly ExtractPoint[];
  readonly taskMarkers: readonly TaskMarker[];
}

type StaticList = 'spawnPoints' | 'transitPoints' | 'extractPoints' | 'taskMarkers';

interface MadeList {
  readonly list: readonly unknown[];
  readonly context: readonly unknown[];
  readonly specs: readonly MarkerSpec[];
}

const CONTEXTS_KEPT = 16;
/** Points' specs kept by their values, per list: a few maps' worth. */
const VALUES_KEPT = 2000;

interface MadeSpec {
  readonly context: readonly unknown[];
  readonly spec: MarkerSpec | null;
}

/**
 * The specs made from the lists of map points (spawns, transits, extracts, tasks), kept by one view: the last of
 * each list, and each point's own for as long as the point lives. Those depend on the point and a few context
 * values only, so a rebuild for a new pin or position hands the same specs back and the marker layer keeps their
 * markers without comparing looks, and a map shown again, whose lists are new but whose points are not, finds its
 * specs made.
 */
export class MarkerSpecMemo {
  private readonly lists = new Map<StaticList, MadeList>();
  private readonly points = new Map<StaticList, WeakMap<object, MadeSpec>>();
  private readonly values = new Map<StaticList, Map<string, MadeSpec>>();
  private readonly contexts: (readonly unknown[])[] = [];

  /**
   * With `valueOf` (for points that arrive as new objects of the same values, as task markers do), a point's spec is
   * also found by everything its spec reads from it.
   */
  specs<T extends object>(
    name: StaticList,
    list: readonly T[],
    ctx: MarkerBuildContext,
    make: (item: T, c: MarkerBuildContext) => MarkerSpec | null,
    valueOf?: (item: T) => string,
  ): readonly MarkerSpec[] {
    const context = this.contextOf(ctx);
    const last = this.lists.get(name);
    if (last && last.list === list && last.context === context) return last.specs;
    const specs: MarkerSpec[] = [];
    for (const item of list) {
      const spec = this.specOf(name, item, context, ctx, make, valueOf);
      if (spec) specs.push(spec);
    }
    this.lists.set(name, { list, context, specs });
    return specs;
  }

  /**
   * Makes the specs of the list's points that `specs` would make anew, one at a time while `stop` (asked before
   * each) says go on; true once none is left.
   */
  prepare<T extends object>(
    name: StaticList,
    list: readonly T[],
    ctx: MarkerBuildContext,
    make: (item: T, c: MarkerBuildContext) => MarkerSpec | null,
    stop: () => boolean,
    valueOf?: (item: T) => string,
  ): boolean {
    const context = this.contextOf(ctx);
    const last = this.lists.get(name);
    if (last && last.list === list && last.context === context) return true;
    const points = this.points.get(name);
    for (const item of list) {
      if (points?.get(item)?.context === context) continue;
      if (stop()) return false;
      this.specOf(name, item, context, ctx, make, valueOf);
    }
    return true;
  }

  private specOf<T extends object>(
    name: StaticList,
    item: T,
    context: readonly unknown[],
    ctx: MarkerBuildContext,
    make: (item: T, c: MarkerBuildContext) => MarkerSpec | null,
    valueOf?: (item: T) => string,
  ): MarkerSpec | null {
    let points = this.points.get(name);
    if (!points) {
      points = new WeakMap();
      this.points.set(name, points);
    }
    const known = points.get(item);
    if (known && known.context === context) return known.spec;
    let values = valueOf ? this.values.get(name) : undefined;
    if (valueOf && !values) {
      values = new Map();
      this.values.set(name, values);
    }
    const value = values && valueOf ? valueOf(item) : null;
    const byValue = value === null ? undefined : values?.get(value);
    const spec = byValue && byValue.context === context ? byValue.spec : make(item, ctx);
    const made = { context, spec };
    points.set(item, made);
    if (values && value !== null) {
      if (values.size >= VALUES_KEPT) values.clear();
      values.set(value, made);
    }
    return spec;
  }

  // Everything a point's spec reads from the context, as one array for the same values; pins' and positions' time,
  // colour and owner are not in it. The pixel ratio picks the glyph images.
  private contextOf(ctx: MarkerBuildContext): readonly unknown[] {
    const { labels } = ctx;
    const values = [
      pixelRatio(),
      ctx.mapId,
      ctx.floorId,
      ctx.appearance,
      ctx.language,
      ctx.selectionId ?? null,
      labels.extractLabelFont,
      labels.extractLabelMaxLength,
      labels.taskLabelFont,
      labels.taskLabelMaxLength,
    ];
    const known = this.contexts.find((context) => context.every((value, i) => value === values[i]));
    if (known) return known;
    // Each map has its own; a few maps' worth are kept.
    if (this.contexts.length >= CONTEXTS_KEPT) this.contexts.shift();
    this.contexts.push(values);
    return values;
  }
}

/**
 * Every marker in drawing order; objects without usable coordinates are skipped. With a memo, the specs of an
 * unchanged list of map points are the ones made last time.
 */
export function buildMarkerSpecs(inputs: MarkerInputs, ctx: MarkerBuildContext, memo?: MarkerSpecMemo): MarkerSpec[] {
  const out: MarkerSpec[] = [];
  const add = <T>(list: readonly T[] | undefined, make: (item: T, c: MarkerBuildContext) => MarkerSpec | null) => {
    for (const item of list ?? []) {
      const made = make(item, ctx);
      if (made) out.push(made);
    }
  };
  const addPoints = <T extends object>(
    name: StaticList,
    list: readonly T[] | undefined,
    make: (item: T, c: MarkerBuildContext) => MarkerSpec | null,
    valueOf?: (item: T) => string,
  ) => {
    if (memo) out.push(...memo.specs(name, list ?? [], ctx, make, valueOf));
    else add(list, make);
  };
  add(inputs.pins, pinSpec);
  add(inputs.selfPositions, selfPositionSpec);
  addPoints('spawnPoints', inputs.spawnPoints, spawnSpec);
  addPoints('transitPoints', inputs.transitPoints, transitSpec);
  addPoints('extractPoints', inputs.extractPoints, extractSpec);
  addPoints('taskMarkers', inputs.taskMarkers, taskSpec, taskValues);
  return out;
}

/**
 * Makes, one at a time while `stop` (asked before each) says go on, the specs of the map points that
 * `buildMarkerSpecs` with this memo would make anew; true once none is left, so that call makes none of them.
 * `made` hears of each spec made here, not of those found by their point's values.
 */
export function prepareMarkerSpecs(
  inputs: MarkerInputs,
  ctx: MarkerBuildContext,
  memo: MarkerSpecMemo,
  stop: () => boolean,
  made?: () => void,
): boolean {
  const heard =
    <T>(make: (item: T, c: MarkerBuildContext) => MarkerSpec | null) =>
    (item: T, c: MarkerBuildContext) => {
      made?.();
      return make(item, c);
    };
  return (
    memo.prepare('spawnPoints', inputs.spawnPoints, ctx, made ? heard(spawnSpec) : spawnSpec, stop) &&
    memo.prepare('transitPoints', inputs.transitPoints, ctx, made ? heard(transitSpec) : transitSpec, stop) &&
    memo.prepare('extractPoints', inputs.extractPoints, ctx, made ? heard(extractSpec) : extractSpec, stop) &&
    memo.prepare('taskMarkers', inputs.taskMarkers, ctx, made ? heard(taskSpec) : taskSpec, stop, taskValues)
  );
}

/** Rewrites every age label under the root in place, without a rebuild. */
export function refreshAges(root: ParentNode, language: Language, now: number): void {
  for (const age of Array.from(root.querySelectorAll<HTMLElement>('.marker-age[data-pin-created-at]'))) {
    const text = formatRelativeTime(age.getAttribute('data-pin-created-at') ?? '', language, now);
    if (age.textContent !== text) age.textContent = text;
  }
}
