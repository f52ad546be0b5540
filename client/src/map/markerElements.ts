// Builds what each marker shows from the view's inputs: classes, content,
// title, colour and cluster membership. Texts go in as DOM text and colours
// through the style API, so no input can become markup.
import type { ExtractPoint, SpawnPoint, TransitPoint } from '../data/types';
import { glyphElement, mapGlyph, pinGlyphHtml } from './glyphs';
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
import { truncateLabel } from './markerText';
import { neutralizeBidi } from '../text/displayText';
import { formatRelativeTime } from '../text/relativeTime';
import type { LabelSettings } from '../preferences/preferences';
import { toLatLng, type LatLngPair } from './coordinates';
import { isPointInMapBox } from './mapBox';
import { MarkerText } from './markerCopy';

export const ARRIVAL_RIPPLE_MS = 2480;

export type { LabelSettings };

export const defaultLabelSettings: LabelSettings = {
  selfPositionLabelFont: 8,
  selfPositionLabelMaxLength: 8,
  pinLabelFont: 8,
  pinLabelMaxLength: 8,
  extractLabelFont: 8,
  extractLabelMaxLength: 8,
  taskLabelFont: 8,
  taskLabelMaxLength: 8,
};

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
  readonly content: HTMLElement;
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

function el(tag: string, className?: string, text?: string): HTMLElement {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function fontPx(size: number): string {
  return `${Number.isFinite(size) ? size : 8}px`;
}

function ageElement(time: string, ctx: MarkerBuildContext): HTMLElement {
  const age = el('span', 'marker-age', formatRelativeTime(time, ctx.language, ctx.now));
  age.setAttribute('data-pin-created-at', time);
  return age;
}

function classes(...names: (string | false | null | undefined)[]): string {
  return names.filter(Boolean).join(' ');
}

function selected(id: string, ctx: MarkerBuildContext): boolean {
  return !!ctx.selectionId && ctx.selectionId === id;
}

function spec(
  kind: MarkerKind,
  ctx: MarkerBuildContext,
  rest: Omit<MarkerSpec, 'kind' | 'scale' | 'iconSize' | 'iconAnchor'>,
): MarkerSpec {
  const { size, anchor } = markerIconSize(kind, ctx.appearance);
  return { kind, scale: markerScale(ctx.appearance, kind), iconSize: size, iconAnchor: anchor, ...rest };
}

export function pinSpec(pin: ManualPin, ctx: MarkerBuildContext): MarkerSpec | null {
  if (!finite(pin.coordinate)) return null;
  const kind = pinKind(pin.type);
  const color = markerColorFor(ctx.appearance, kind, pin.ownerColor ?? ctx.userColor);
  const body = el('span', 'marker-pin');
  body.style.color = color;
  body.append(glyphElement(pinGlyphHtml(pin.type)));
  const parts: HTMLElement[] = [];
  if (ctx.showPinOwner && pin.ownerDisplayName)
    parts.push(
      el('span', 'marker-owner', truncateLabel(neutralizeBidi(pin.ownerDisplayName), ctx.labels.pinLabelMaxLength)),
    );
  if (ctx.showPinTime) parts.push(ageElement(pin.createdAt, ctx));
  if (parts.length > 0) {
    const label = el('div', 'marker-label');
    label.style.fontSize = fontPx(ctx.labels.pinLabelFont);
    label.append(...parts);
    body.append(label);
  }
  return spec(kind, ctx, {
    key: `pin:${pin.pinId}`,
    latLng: toLatLng(pin.coordinate),
    className: classes(
      'pin-map-marker',
      `marker-${kind}`,
      selected(pin.pinId, ctx) && 'is-selected',
      ctx.ripplePinIds.has(pin.pinId) && 'is-ripple',
      ctx.rangeTargetPinIds.has(pin.pinId) && 'range-target',
    ),
    content: body,
    title: kind,
    color,
    zIndexOffset: markerPriority.pin,
    target: { type: 'pin', id: pin.pinId },
  });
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
  const body = el('div', 'self-position-body');
  body.style.color = color;
  const fan = el('div', 'self-position-fan');
  const yaw = position.direction?.yawDegrees;
  fan.style.transform = `rotate(${typeof yaw === 'number' && Number.isFinite(yaw) ? yaw : 0}deg)`;
  fan.append(glyphElement(FAN_MARKUP));
  body.append(fan, el('div', 'self-position-core'));
  const label = el('div', 'marker-label self-position-label');
  label.style.fontSize = fontPx(ctx.labels.selfPositionLabelFont);
  label.append(
    el(
      'span',
      'marker-name',
      truncateLabel(neutralizeBidi(position.displayName), ctx.labels.selfPositionLabelMaxLength),
    ),
  );
  if (ctx.showPinTime) label.append(ageElement(position.updatedAt, ctx));
  const status =
    position.shareStatus === 'off'
      ? MarkerText[ctx.language].onlyYou
      : position.shareStatus === 'pending'
        ? MarkerText[ctx.language].notSharedYet
        : null;
  if (status) label.append(el('span', 'marker-share-status', status));
  body.append(label);
  const elapsed =
    typeof position.arrivalAt === 'number' && Number.isFinite(position.arrivalAt)
      ? Math.max(0, ctx.now - position.arrivalAt)
      : Infinity;
  if (elapsed < ARRIVAL_RIPPLE_MS) {
    // A negative delay resumes the ripple where it was, so a rebuild does not restart it.
    const ripple = el('div', 'arrival-ripple');
    ripple.style.setProperty('--arrival-delay', `${-elapsed}ms`);
    body.append(ripple);
  }
  return spec('self-position', ctx, {
    key: `self:${position.memberId}`,
    latLng: toLatLng(position.coordinate),
    className: classes('self-position-marker', selected(position.memberId, ctx) && 'is-selected'),
    content: body,
    title: neutralizeBidi(position.displayName),
    color,
    zIndexOffset: markerPriority.selfPosition,
    target: { type: 'self-position', id: position.memberId },
  });
}

function otherFloor(coordinate: { floorId?: string }, ctx: MarkerBuildContext): boolean {
  return !!coordinate.floorId && coordinate.floorId !== ctx.floorId;
}

function iconWithBadge(
  glyph: string,
  color: string,
  badgeClass: string | null,
  iconClass = 'marker-icon',
): HTMLElement {
  const icon = el('span', iconClass);
  icon.style.color = color;
  icon.append(glyphElement(mapGlyph(glyph)));
  if (badgeClass) {
    const badge = el('span', badgeClass);
    badge.hidden = true;
    icon.append(badge);
  }
  return icon;
}

export function spawnSpec(point: SpawnPoint, ctx: MarkerBuildContext): MarkerSpec | null {
  if (!finite(point.coordinate)) return null;
  const kind = `spawn-${point.category}` as MarkerKind;
  const color = markerColorFor(ctx.appearance, kind);
  const body = el('div', 'marker-body');
  body.append(iconWithBadge(point.category, color, 'spawn-cluster-count'));
  const floor = point.coordinate.floorId || ctx.floorId;
  return spec(kind, ctx, {
    key: `spawn:${point.spawnId}`,
    latLng: toLatLng(point.coordinate),
    className: classes(
      'derived-map-marker',
      kind,
      otherFloor(point.coordinate, ctx) && 'is-other-floor',
      selected(point.spawnId, ctx) && 'is-selected',
    ),
    content: body,
    title: point.label,
    color,
    zIndexOffset: markerPriority.spawn,
    target: { type: 'spawn', id: point.spawnId },
    cluster: { kind: 'spawn', group: `spawn:${point.category}:${floor}`, key: point.spawnId },
  });
}

function visibleLabel(text: string, ctx: MarkerBuildContext, className: string): HTMLElement {
  const label = el('div', `marker-label ${className}`, truncateLabel(text, ctx.labels.extractLabelMaxLength));
  label.style.fontSize = fontPx(ctx.labels.extractLabelFont);
  return label;
}

export function transitSpec(point: TransitPoint, ctx: MarkerBuildContext): MarkerSpec | null {
  if (!finite(point.coordinate)) return null;
  const label = point.destinationName?.[ctx.language] ?? '';
  const color = markerColorFor(ctx.appearance, 'transit');
  const body = el('div', 'marker-body');
  body.append(
    iconWithBadge('transit', color, 'spawn-cluster-count', 'marker-icon extract-icon'),
    visibleLabel(label, ctx, 'transit-label'),
  );
  const floor = point.coordinate.floorId || ctx.floorId;
  return spec('transit', ctx, {
    key: `transit:${point.transitId}`,
    latLng: toLatLng(point.coordinate),
    className: classes(
      'derived-map-marker',
      'transit-marker',
      otherFloor(point.coordinate, ctx) && 'is-other-floor',
      selected(point.transitId, ctx) && 'is-selected',
    ),
    content: body,
    title: label,
    color,
    zIndexOffset: markerPriority.transit,
    target: { type: 'transit', id: point.transitId },
    cluster: { kind: 'transit', group: `transit:${floor}`, key: point.transitId },
  });
}

export function extractSpec(point: ExtractPoint, ctx: MarkerBuildContext): MarkerSpec | null {
  if (!finite(point.coordinate)) return null;
  const kind = `extract-${point.category}` as MarkerKind;
  const label = point.displayName?.[ctx.language] ?? '';
  const condition = point.condition?.[ctx.language] || null;
  const color = markerColorFor(ctx.appearance, kind);
  const body = el('div', 'marker-body');
  const icon = iconWithBadge('extract', color, null, 'marker-icon extract-icon');
  if (condition) {
    const badge = el('span', 'extract-condition-badge', '!');
    badge.setAttribute('aria-hidden', 'true');
    icon.append(badge);
  }
  body.append(icon, visibleLabel(label, ctx, 'extract-label'));
  return spec(kind, ctx, {
    key: `extract:${point.extractId}`,
    latLng: toLatLng(point.coordinate),
    className: classes(
      'derived-map-marker',
      kind,
      otherFloor(point.coordinate, ctx) && 'is-other-floor',
      selected(point.extractId, ctx) && 'is-selected',
    ),
    content: body,
    title: condition ? `${label} · ${condition}` : label,
    color,
    zIndexOffset: markerPriority.extract,
    target: { type: 'extract', id: point.extractId },
  });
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
  const body = el('div', 'marker-body');
  const icon = iconWithBadge('task', color, 'task-cluster-count', 'marker-icon task-icon');
  icon.setAttribute('role', 'img');
  icon.setAttribute('aria-label', title);
  if (marker.attention) icon.append(el('span', 'task-attention-ring'));
  const label = el('div', 'marker-label task-map-label');
  label.style.fontSize = fontPx(ctx.labels.taskLabelFont);
  label.append(el('span', 'task-label-text', truncateLabel(marker.label, ctx.labels.taskLabelMaxLength)));
  const n = marker.contributorNames?.length ?? 0;
  if (n >= 2) {
    const badge = el('span', 'task-contributor-badge', `×${n}`);
    badge.title = MarkerText[ctx.language].contributors(n);
    label.append(badge);
    label.classList.add('has-contributors');
  }
  body.append(icon, label);
  const highlight =
    marker.highlighted && isHexColor(marker.highlightColor) ? marker.highlightColor.toLowerCase() : null;
  if (highlight) body.style.setProperty('--task-highlight', highlight);
  return spec('task', ctx, {
    key: `task:${marker.markerId}`,
    latLng: toLatLng(marker.coordinate),
    className: classes(
      'task-map-marker',
      marker.attention && 'is-attention',
      marker.highlighted && 'is-highlighted',
      selected(marker.taskId, ctx) && 'is-selected',
      marker.primarySelected && 'is-primary-selected',
    ),
    content: body,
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
  });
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

/**
 * The specs last made from each list of map points (spawns, transits, extracts, tasks), kept by one view. Those
 * depend on their list and a few context values only, so a rebuild for a new pin or position hands the same specs
 * back and the marker layer keeps their markers without comparing looks. One memo per marker group: a spec's content
 * is the element its marker shows.
 */
export class MarkerSpecMemo {
  private readonly made = new Map<StaticList, MadeList>();

  specs<T>(
    name: StaticList,
    list: readonly T[],
    ctx: MarkerBuildContext,
    make: (item: T, c: MarkerBuildContext) => MarkerSpec | null,
  ): readonly MarkerSpec[] {
    // Everything a point's spec reads from the context; pins' and positions' time, colour and owner are not in it.
    const { labels } = ctx;
    const context = [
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
    const last = this.made.get(name);
    if (last && last.list === list && last.context.every((value, i) => value === context[i])) return last.specs;
    const specs: MarkerSpec[] = [];
    for (const item of list) {
      const made = make(item, ctx);
      if (made) specs.push(made);
    }
    this.made.set(name, { list, context, specs });
    return specs;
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
  const addPoints = <T>(
    name: StaticList,
    list: readonly T[] | undefined,
    make: (item: T, c: MarkerBuildContext) => MarkerSpec | null,
  ) => {
    if (memo) out.push(...memo.specs(name, list ?? [], ctx, make));
    else add(list, make);
  };
  add(inputs.pins, pinSpec);
  add(inputs.selfPositions, selfPositionSpec);
  addPoints('spawnPoints', inputs.spawnPoints, spawnSpec);
  addPoints('transitPoints', inputs.transitPoints, transitSpec);
  addPoints('extractPoints', inputs.extractPoints, extractSpec);
  addPoints('taskMarkers', inputs.taskMarkers, taskSpec);
  return out;
}

/** Rewrites every age label under the root in place, without a rebuild. */
export function refreshAges(root: ParentNode, language: Language, now: number): void {
  for (const age of Array.from(root.querySelectorAll<HTMLElement>('.marker-age[data-pin-created-at]'))) {
    const text = formatRelativeTime(age.getAttribute('data-pin-created-at') ?? '', language, now);
    if (age.textContent !== text) age.textContent = text;
  }
}
