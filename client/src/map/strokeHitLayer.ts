// The delete tool's clicks on strokes the worker draws: its canvas takes no pointer events,
// so clicks and hovers on the map are tested against each stroke's boxes here, on the page.
import type { Map as LeafletMap } from 'leaflet';
import { hitEntry, topmostHit, type HitEntry } from './strokeHits';
import type { StrokeView } from './strokeRaster';

/** The map container's class while the pointer is over a stroke a click would delete. */
export const STROKE_HOVER_CLASS = 'is-stroke-hovered';

export interface HitTarget {
  /** Unique among the targets. */
  readonly id: string;
  /** What a hit reports. */
  readonly strokeId: string;
  /** Read only for strokes not held yet; lat, lng pairs. */
  readonly latLngs: () => Float64Array;
  /** Unchanged while the stroke is the same object. */
  readonly source: object;
}

export interface StrokeHitLayer {
  /** The strokes a click deletes, in drawing order (the last drawn wins); none when the tool is off. */
  setTargets(targets: readonly HitTarget[], onHit: (strokeId: string) => void): void;
  remove(): void;
}

/**
 * Positions onto the map's layer pixels shifted by (dx, dy), for its current view; Leaflet's
 * projection here is affine. The hit layer shifts onto container pixels, the worker onto its canvas.
 */
export function viewMapping(map: LeafletMap, dx: number, dy: number): StrokeView['m'] {
  const zoom = map.getZoom();
  const origin = map.getPixelOrigin();
  const p0 = map.project([0, 0], zoom);
  const pLat = map.project([1, 0], zoom);
  const pLng = map.project([0, 1], zoom);
  return [p0.x - origin.x + dx, pLat.x - p0.x, pLng.x - p0.x, p0.y - origin.y + dy, pLat.y - p0.y, pLng.y - p0.y];
}

function containerMapping(map: LeafletMap): StrokeView['m'] {
  const offset = map.layerPointToContainerPoint([0, 0]);
  return viewMapping(map, offset.x, offset.y);
}

// Clicks on markers, controls or other interactive layers are theirs, not a stroke's beneath.
function onBareMap(map: LeafletMap, target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest('.leaflet-interactive, .leaflet-control-container')) return false;
  return target === map.getContainer() || map.getPane('mapPane')!.contains(target);
}

export function createStrokeHitLayer(map: LeafletMap): StrokeHitLayer {
  const element = map.getContainer();
  let held = new Map<string, { source: object; entry: HitEntry }>();
  let entries: HitEntry[] = [];
  let ids: string[] = [];
  let onHit: (strokeId: string) => void = () => {};

  const hitAt = (event: MouseEvent): string | null => {
    if (entries.length === 0 || !onBareMap(map, event.target)) return null;
    const point = map.mouseEventToContainerPoint(event);
    const m = containerMapping(map);
    // The position under the point, through the inverse of the same mapping.
    const det = m[1] * m[5] - m[2] * m[4];
    const dx = point.x - m[0];
    const dy = point.y - m[3];
    const lat = (m[5] * dx - m[2] * dy) / det;
    const lng = (m[1] * dy - m[4] * dx) / det;
    const index = topmostHit(entries, lat, lng, m);
    return index < 0 ? null : ids[index];
  };

  const setHover = (on: boolean) => element.classList.toggle(STROKE_HOVER_CLASS, on);

  const onClick = (event: MouseEvent) => {
    if (event.button !== 0 || event.defaultPrevented) return;
    const strokeId = hitAt(event);
    if (strokeId === null) return;
    event.preventDefault();
    event.stopPropagation();
    onHit(strokeId);
  };
  const onMove = (event: PointerEvent) => {
    // A held button is a pan, not a hover; each change of the class restyles the whole map.
    if (event.pointerType !== 'mouse' || event.buttons !== 0) return;
    setHover(hitAt(event) !== null);
  };
  const onLeave = () => setHover(false);

  element.addEventListener('click', onClick);
  element.addEventListener('pointermove', onMove);
  element.addEventListener('pointerleave', onLeave);

  return {
    setTargets(targets, hit) {
      onHit = hit;
      const next = new Map<string, { source: object; entry: HitEntry }>();
      for (const target of targets) {
        const before = held.get(target.id);
        next.set(
          target.id,
          before && before.source === target.source
            ? before
            : { source: target.source, entry: hitEntry({ latLngs: target.latLngs() }) },
        );
      }
      held = next;
      entries = targets.map((target) => next.get(target.id)!.entry);
      ids = targets.map((target) => target.strokeId);
      if (targets.length === 0) setHover(false);
    },
    remove() {
      element.removeEventListener('click', onClick);
      element.removeEventListener('pointermove', onMove);
      element.removeEventListener('pointerleave', onLeave);
      setHover(false);
      held = new Map();
      entries = [];
      ids = [];
    },
  };
}
