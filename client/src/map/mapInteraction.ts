// What a click on a marker means, given the armed tool and the Ctrl key.
import type { MarkerTarget } from './markerElements';
import type { MapTool } from './mapTypes';

export interface MarkerClickHandlers {
  onSelect?: (pinId: string) => void;
  onDeletePin?: (pinId: string) => void;
  onReferencePin?: (pinId: string) => void;
  onSelectTask?: (taskId: string, markerId: string) => void;
  onReferenceTask?: (taskId: string) => void;
  onSelectSpawn?: (spawnId: string) => void;
  onSelectTransit?: (transitId: string) => void;
  onSelectExtract?: (extractId: string) => void;
  onSelectSelfPosition?: (memberId: string) => void;
}

export function routeMarkerClick(
  target: MarkerTarget,
  ctrlKey: boolean,
  tool: MapTool | null,
  handlers: MarkerClickHandlers,
): void {
  switch (target.type) {
    case 'pin':
      if (ctrlKey && tool !== 'delete' && tool !== 'range-delete') handlers.onReferencePin?.(target.id);
      else if (tool === 'delete') handlers.onDeletePin?.(target.id);
      else if (tool !== 'range-delete') handlers.onSelect?.(target.id);
      return;
    case 'task':
      if (ctrlKey) handlers.onReferenceTask?.(target.id);
      else handlers.onSelectTask?.(target.id, target.markerId);
      return;
    case 'spawn':
      handlers.onSelectSpawn?.(target.id);
      return;
    case 'transit':
      handlers.onSelectTransit?.(target.id);
      return;
    case 'extract':
      handlers.onSelectExtract?.(target.id);
      return;
    case 'self-position':
      handlers.onSelectSelfPosition?.(target.id);
      return;
  }
}

/** Zoom limits: the maximum follows the illustration's native range, the minimum one step below the fit. */
export function maxZoomForLayer(maxZoom: number | null | undefined): number {
  return Math.max(8, (typeof maxZoom === 'number' && Number.isFinite(maxZoom) ? maxZoom : 5) + 2);
}

export function minZoomForFit(fitZoom: number): number {
  return Math.max(-2, fitZoom - 1);
}
