// Wires the drawing tools and gestures to a live map instance: the mouse and touch input,
// the live pen line, the range box with its highlighted targets, and the tool cursors.
import { useEffect, useRef, useState } from 'react';
import type { LayerGroup, Map as LeafletMap, Polyline, Rectangle } from 'leaflet';
import type { MapBounds, MapSource } from '../../data/types';
import { clampedMapPoint, toLatLng } from '../coordinates';
import type { LeafletModule } from '../leafletLoader';
import { PIN_TYPES, type ManualPin, type MapPoint, type MapTool, type PinType, type Stroke } from '../mapTypes';
import { safeHexColor, type MarkerAppearance } from '../markerStyle';
import { DrawingSession } from './drawingSession';
import { browserFrames } from './frames';
import { attachMouseTools, type MouseTools } from './mouseTools';
import { isInsideRange, rangeLatLngBox, strokeTouchesRange, type RangeSelection } from './rangeSelection';
import { toolCursor } from './toolCursor';
import { attachTouchGestures, type PagePoint } from './touchGestures';
import './tools.css';

export interface MapToolCallbacks {
  onCreatePin?: (point: MapPoint, type: string) => void;
  onCreateStroke?: (points: MapPoint[]) => void;
  onRangeDelete?: (start: MapPoint, end: MapPoint) => void;
  onTouchSelect?: () => void;
}

export interface UseMapToolsOptions {
  readonly live: { readonly map: LeafletMap; readonly L: LeafletModule } | null;
  readonly mapBounds: MapBounds;
  readonly mapSource: MapSource | null;
  readonly floorId: string;
  readonly armedTool: MapTool | null;
  readonly userColor: string;
  readonly appearance: MarkerAppearance;
  readonly pins: readonly ManualPin[];
  readonly strokes: readonly Stroke[];
  readonly fit: () => void;
  readonly callbacks: { readonly current: MapToolCallbacks };
}

const EMPTY_SET: ReadonlySet<string> = new Set();
const isPinTool = (tool: MapTool | null): tool is PinType =>
  tool !== null && (PIN_TYPES as readonly string[]).includes(tool);

function sameSet(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const value of a) if (!b.has(value)) return false;
  return true;
}

/** Returns the ids of the pins inside a running mouse range drag, for the marker highlight. */
export function useMapTools(options: UseMapToolsOptions): ReadonlySet<string> {
  const { live, mapBounds, mapSource, floorId, armedTool, userColor, appearance } = options;
  const latest = useRef(options);
  latest.current = options;
  const [range, setRange] = useState<{ range: RangeSelection; highlight: boolean } | null>(null);
  const [targets, setTargets] = useState<ReadonlySet<string>>(EMPTY_SET);
  const sessionRef = useRef<DrawingSession | null>(null);
  const mouseRef = useRef<MouseTools | null>(null);
  const lineRef = useRef<Polyline | null>(null);

  useEffect(() => {
    if (!live) return undefined;
    const { map, L } = live;
    const element = map.getContainer();
    const layer: LayerGroup = L.layerGroup().addTo(map);
    let box: Rectangle | null = null;

    const pointAtClient = (clientX: number, clientY: number): MapPoint => {
      const rect = element.getBoundingClientRect();
      const latLng = map.containerPointToLatLng([clientX - rect.left, clientY - rect.top]);
      return clampedMapPoint(latLng.lat, latLng.lng, latest.current.mapBounds);
    };
    const pointAtPage = (p: PagePoint) => pointAtClient(p.x - window.scrollX, p.y - window.scrollY);
    const setMoving = (on: boolean) => element.classList.toggle('is-map-moving', on);
    // Leaflet rounds each pan to whole pixels; the remainder is carried so the map stays under the pointer.
    const residual = { x: 0, y: 0 };
    const panBy = (dx: number, dy: number) => {
      const x = dx + residual.x;
      const y = dy + residual.y;
      const rx = Math.round(x);
      const ry = Math.round(y);
      residual.x = x - rx;
      residual.y = y - ry;
      if (rx !== 0 || ry !== 0) map.panBy([rx, ry], { animate: false });
    };

    const session = new DrawingSession({
      showStroke(points) {
        if (!points) {
          lineRef.current?.remove();
          lineRef.current = null;
          return;
        }
        const latLngs = points.map((p) => toLatLng(p, latest.current.mapBounds));
        if (lineRef.current) lineRef.current.setLatLngs(latLngs);
        else {
          lineRef.current = L.polyline(latLngs, {
            color: safeHexColor(latest.current.userColor, '#9eae88'),
            weight: 3,
            opacity: 0.72,
            lineCap: 'round',
            lineJoin: 'round',
            interactive: false,
            className: 'map-live-stroke',
          }).addTo(layer);
        }
      },
      showRange(next, highlight) {
        if (!next) {
          box?.remove();
          box = null;
          setRange(null);
          return;
        }
        const corners = rangeLatLngBox(next, latest.current.mapBounds);
        if (box) box.setBounds(corners);
        else {
          box = L.rectangle(corners, {
            color: '#d0b28a',
            weight: 1,
            dashArray: '5 4',
            fillColor: '#b18b65',
            fillOpacity: 0.13,
            interactive: false,
            className: 'map-range-box',
          }).addTo(layer);
        }
        setRange({ range: next, highlight });
      },
      createStroke: (points) => latest.current.callbacks.current.onCreateStroke?.(points),
      rangeDelete: (start, end) => latest.current.callbacks.current.onRangeDelete?.(start, end),
    });
    sessionRef.current = session;

    const mouse = attachMouseTools(
      element,
      {
        armedTool: () => latest.current.armedTool,
        pointAt: pointAtClient,
        panBy,
        fit: () => latest.current.fit(),
        setMoving,
        createPin: (point, type) => latest.current.callbacks.current.onCreatePin?.(point, type),
      },
      session,
      browserFrames,
    );
    mouseRef.current = mouse;

    const detachTouch = attachTouchGestures(element, {
      armedTool: () => latest.current.armedTool,
      setMoving,
      panBy: (dx, dy) => panBy(-dx, -dy),
      beginPinch(midpoint) {
        const rect = element.getBoundingClientRect();
        const toContainer = (p: PagePoint) =>
          L.point(p.x - window.scrollX - rect.left, p.y - window.scrollY - rect.top);
        const anchor = map.containerPointToLatLng(toContainer(midpoint));
        const startZoom = map.getZoom();
        return (current, ratio) => {
          const raw = Math.round((startZoom + Math.log2(ratio)) * 10) / 10;
          const zoom = Math.min(map.getMaxZoom(), Math.max(map.getMinZoom(), raw));
          const offset = toContainer(current).subtract(map.getSize().divideBy(2));
          const center = map.unproject(map.project(anchor, zoom).subtract(offset), zoom);
          map.setView(center, zoom, { animate: false });
        };
      },
      tap(position, target) {
        const tool = latest.current.armedTool;
        if (target) {
          target.dispatchEvent(
            new MouseEvent('click', {
              bubbles: true,
              cancelable: true,
              clientX: position.x - window.scrollX,
              clientY: position.y - window.scrollY,
            }),
          );
          if (tool !== 'delete' && tool !== 'range-delete') latest.current.callbacks.current.onTouchSelect?.();
        } else if (isPinTool(tool)) {
          latest.current.callbacks.current.onCreatePin?.(pointAtPage(position), tool);
        } else if (tool === 'delete') {
          // Strokes are found by position, not by an element of their own: the tap becomes a
          // click on whatever lies under it, which the stroke layers test.
          const clientX = position.x - window.scrollX;
          const clientY = position.y - window.scrollY;
          const under = element.ownerDocument.elementFromPoint(clientX, clientY);
          if (under && element.contains(under)) {
            under.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, clientX, clientY }));
          }
        }
      },
      startDrawing: (tool, position) => session.start(tool, pointAtPage(position), false),
      moveDrawing: (position) => session.move(pointAtPage(position)),
      finishDrawing: () => session.finish(),
      cancelDrawing: () => session.cancel(),
    });

    return () => {
      detachTouch();
      mouse.detach();
      session.cancel();
      layer.remove();
      mouseRef.current = null;
      sessionRef.current = null;
      lineRef.current = null;
    };
  }, [live]);

  // A drag ends without a result when its tool goes away.
  const toolRef = useRef(armedTool);
  useEffect(() => {
    if (toolRef.current === armedTool) return;
    toolRef.current = armedTool;
    mouseRef.current?.cancel();
    sessionRef.current?.cancel();
  }, [armedTool]);

  // A new floor, map box or source ends a range drag.
  useEffect(() => {
    sessionRef.current?.cancelRange();
  }, [floorId, mapBounds, mapSource]);

  // The live line follows the own colour at once.
  useEffect(() => {
    lineRef.current?.setStyle({ color: safeHexColor(userColor, '#9eae88') });
  }, [userColor]);

  // Cursors that follow the marker appearance.
  useEffect(() => {
    const element = live?.map.getContainer();
    if (!element) return;
    element.style.setProperty('--move-pin-cursor', toolCursor(appearance, 'move', 0.55));
    element.style.setProperty('--search-pin-cursor', toolCursor(appearance, 'search', 1));
  }, [live, appearance]);

  // Range targets: the pins inside a running mouse range drag; strokes are highlighted in place.
  const { pins, strokes } = options;
  useEffect(() => {
    const next =
      range && range.highlight
        ? new Set(pins.filter((pin) => isInsideRange(pin.coordinate, range.range)).map((pin) => pin.pinId))
        : EMPTY_SET;
    setTargets((current) => (sameSet(current, next) ? current : next));
  }, [range, pins]);

  useEffect(() => {
    if (!live || !range || !range.highlight) return undefined;
    const hits = strokes.filter((stroke) => strokeTouchesRange(stroke, range.range));
    const group = live.L.layerGroup(
      hits.map((stroke) =>
        live.L.polyline(
          stroke.points.map((p) => toLatLng(p, mapBounds)),
          { color: '#e0c58e', weight: 6, opacity: 0.55, interactive: false, className: 'map-range-target-stroke' },
        ),
      ),
    ).addTo(live.map);
    return () => {
      group.remove();
    };
  }, [live, range, strokes, mapBounds]);

  return targets;
}
