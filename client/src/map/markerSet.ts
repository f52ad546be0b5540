// One Leaflet layer holding many markers in one container of the marker pane. Markers are made from one markup text
// per batch (a Leaflet marker each costs an icon, a layer and listeners of its own), placed by the layer on every
// zoom, and their pointer handling is delegated to the container. Each element looks and stacks as Leaflet's own
// marker with a div icon: classes "leaflet-marker-icon", the marker's, "leaflet-zoom-animated" and
// "leaflet-interactive"; its icon box as margins and size, its place as a translation, its z-index the place's y
// plus the marker's offset, raised while hovered; focusable, with role "button" and its title. The translation is a
// 2D one: Leaflet's 3D one would give every marker a compositing layer of its own, which a map switch then paints and
// layers one by one.
import type { Layer, LeafletEvent, Map as LeafletMap, Point, ZoomAnimEvent } from 'leaflet';
import type { LatLngPair } from './coordinates';
import type { LeafletModule } from './leafletLoader';
import { isHexColor, MARKER_RISE_OFFSET } from './markerStyle';
import type { MarkerSpec } from './markerElements';

/** What the layer's owner answers for a marker's element. */
export interface MarkerSetHandlers {
  /** A click on the marker, as the map reports it. */
  click(element: HTMLElement, event: MouseEvent): void;
  /** A mouse button pressed or released on the marker (a left press never reaches the map). */
  press(element: HTMLElement, event: MouseEvent): void;
  release(element: HTMLElement, event: MouseEvent): void;
}

/** What a marker's owner gives it beyond its spec when it is made, so nothing of it is changed on the page after. */
export interface MarkerLook {
  /** Extra classes, such as the one that keeps it hidden until its pass ends. */
  readonly className?: string;
  /** Extra declarations of its inline style, each closed by a semicolon. */
  readonly style?: string;
  /** Out of reach: inert, hidden from assistive technology and out of the keyboard order. */
  readonly concealed?: boolean;
}

export interface NewMarker {
  readonly spec: MarkerSpec;
  readonly look?: MarkerLook | null;
  /**
   * A marker made for this spec before, off the page now, to be placed again as it is instead of a new one; only
   * the look's classes are added to it.
   */
  readonly reuse?: HTMLElement;
}

export interface MarkerSet extends Layer {
  /**
   * Makes the markers in one go, in order; null while the layer is on no map. `prepare` gets each element it makes
   * before it is on the page, `measure` all of those and the element they go into, before they are put there.
   */
  make(
    markers: readonly NewMarker[],
    prepare?: (element: HTMLElement, spec: MarkerSpec) => void,
    measure?: (made: readonly HTMLElement[], host: HTMLElement) => void,
  ): HTMLElement[] | null;
  move(element: HTMLElement, latLng: LatLngPair): void;
  drop(element: HTMLElement): void;
  has(element: HTMLElement): boolean;
}

interface Place {
  latLng: LatLngPair;
  readonly zIndexOffset: number;
  readonly size: readonly [number, number];
  readonly anchor: readonly [number, number];
  z: number;
}

interface MapInternals {
  readonly _zoomAnimated?: boolean;
  _latLngToNewLayerPoint(latLng: LatLngPair, zoom: number, center: unknown): Point;
}

function markupOf(spec: MarkerSpec): string {
  return spec.html ?? spec.content.outerHTML;
}

// Parsed contents by markup. Most markers of a map share their content with others (every spawn of a category, a
// task's markers), and a map shown again has all of its own: a copy of a parsed tree costs far less than parsing
// its markup, glyphs and all, again.
const parsedContents = new Map<string, Element>();
const PARSED_CONTENTS_LIMIT = 3000;

/** Parses in one go the contents of the specs whose markup was not seen before; how many it parsed. */
export function parseMarkerContents(specs: readonly MarkerSpec[]): number {
  const unseen: string[] = [];
  const wanted = new Set<string>();
  for (const spec of specs) {
    const markup = markupOf(spec);
    if (!parsedContents.has(markup) && !wanted.has(markup)) {
      wanted.add(markup);
      unseen.push(markup);
    }
  }
  if (unseen.length > 0) {
    if (parsedContents.size + unseen.length > PARSED_CONTENTS_LIMIT) parsedContents.clear();
    const holder = document.createElement('div');
    holder.innerHTML = unseen.map((markup) => `<div>${markup}</div>`).join('');
    Array.from(holder.children).forEach((wrap, i) => {
      if (wrap.firstElementChild) parsedContents.set(unseen[i], wrap.firstElementChild);
    });
  }
  return unseen.length;
}

/** A fresh content element for each spec; markup not seen before is parsed in one go. */
function contentsOf(specs: readonly MarkerSpec[]): Element[] {
  parseMarkerContents(specs);
  return specs.map((spec) => {
    const parsed = parsedContents.get(markupOf(spec));
    return parsed ? (parsed.cloneNode(true) as Element) : document.createElement('div');
  });
}

const LEFT_BUTTON = 0;

function define(L: LeafletModule): new (handlers: MarkerSetHandlers) => MarkerSet {
  return class MarkerSetLayer extends L.Layer implements MarkerSet {
    private readonly places = new Map<HTMLElement, Place>();
    private container: HTMLElement | null = null;
    private risen: HTMLElement | null = null;
    private zoomClass = 'leaflet-zoom-animated';
    private readonly listeners: [string, (event: Event) => void][];

    constructor(private readonly handlers: MarkerSetHandlers) {
      super();
      L.Util.setOptions(this, { pane: 'markerPane', bubblingMouseEvents: false });
      const marker = (event: Event): HTMLElement | null => {
        const target = event.target instanceof Element ? event.target : null;
        const element = target?.closest<HTMLElement>('.leaflet-marker-icon') ?? null;
        return element && this.places.has(element) ? element : null;
      };
      const press = (event: Event) => {
        const element = marker(event);
        if (!element) return;
        const mouse = event as MouseEvent;
        if (mouse.button === LEFT_BUTTON) event.stopPropagation();
        if (event.type === 'mousedown') this.handlers.press(element, mouse);
      };
      this.listeners = [
        ['mousedown', press],
        ['pointerdown', press],
        [
          'mouseup',
          (event) => {
            const element = marker(event);
            if (element) this.handlers.release(element, event as MouseEvent);
          },
        ],
        [
          'mouseover',
          (event) => {
            const element = marker(event);
            if (!element || element === this.risen) return;
            if (this.risen) this.setZ(this.risen, false);
            this.risen = element;
            this.setZ(element, true);
          },
        ],
        [
          'mouseout',
          (event) => {
            const element = marker(event);
            const to = (event as MouseEvent).relatedTarget;
            if (!element || (to instanceof Node && element.contains(to))) return;
            if (this.risen === element) this.risen = null;
            this.setZ(element, false);
          },
        ],
        [
          'focusin',
          (event) => {
            const element = marker(event);
            if (element) this.panInside(element);
          },
        ],
      ];
      this.on('click', (event: LeafletEvent) => {
        const original = (event as LeafletEvent & { originalEvent?: MouseEvent }).originalEvent;
        const element = original ? marker(original) : null;
        if (element && original) this.handlers.click(element, original);
      });
    }

    onAdd(): this {
      const container = L.DomUtil.create('div', 'map-marker-set', this.getPane());
      this.container = container;
      // Leaflet reports clicks inside the container to this layer, and, as for its own markers, not to the map.
      this.addInteractiveTarget(container);
      for (const [type, listener] of this.listeners) container.addEventListener(type, listener);
      return this;
    }

    onRemove(): this {
      const container = this.container;
      if (container) {
        this.removeInteractiveTarget(container);
        container.remove();
      }
      this.container = null;
      this.places.clear();
      this.risen = null;
      return this;
    }

    // Leaflet asks for these before onAdd, with the map already known.
    getEvents() {
      const map = this._map as unknown as MapInternals & LeafletMap;
      const animated = !!map._zoomAnimated && map.options.markerZoomAnimation !== false;
      this.zoomClass = animated ? 'leaflet-zoom-animated' : 'leaflet-zoom-hide';
      const events: Record<string, (event: LeafletEvent) => void> = {
        zoom: () => this.placeAll(),
        viewreset: () => this.placeAll(),
      };
      if (animated)
        events.zoomanim = (event) => {
          const { zoom, center } = event as ZoomAnimEvent;
          this.placeAll((latLng) => map._latLngToNewLayerPoint(latLng, zoom, center).round());
        };
      return events;
    }

    make(
      markers: readonly NewMarker[],
      prepare?: (element: HTMLElement, spec: MarkerSpec) => void,
      measure?: (made: readonly HTMLElement[], host: HTMLElement) => void,
    ): HTMLElement[] | null {
      const container = this.container;
      const map = this._map as LeafletMap | undefined;
      if (!container || !map) return null;
      // A marker made before is placed again only if this layer would have made it the same.
      const reusable = ({ reuse }: NewMarker) => (reuse?.classList.contains(this.zoomClass) ? reuse : null);
      const contents = contentsOf(markers.filter((marker) => !reusable(marker)).map(({ spec }) => spec));
      let next = 0;
      const fragment = container.ownerDocument.createDocumentFragment();
      const made: HTMLElement[] = [];
      const fresh: HTMLElement[] = [];
      markers.forEach((marker) => {
        const { spec, look } = marker;
        const point = map.latLngToLayerPoint(spec.latLng).round();
        const place: Place = {
          latLng: spec.latLng,
          zIndexOffset: spec.zIndexOffset,
          size: spec.iconSize,
          anchor: spec.iconAnchor,
          z: point.y + spec.zIndexOffset,
        };
        const again = reusable(marker);
        const element = again ?? container.ownerDocument.createElement('div');
        if (!again) {
          element.className = `leaflet-marker-icon ${spec.className} ${this.zoomClass} leaflet-interactive${look?.className ? ` ${look.className}` : ''}`;
          if (spec.title) element.title = spec.title;
          element.tabIndex = look?.concealed ? -1 : 0;
          element.setAttribute('role', 'button');
          if (look?.concealed) {
            element.inert = true;
            element.setAttribute('aria-hidden', 'true');
          }
          // The whole inline style as one text, parsed once.
          const tone = isHexColor(spec.color)
            ? `--marker-tone:${spec.color};--extract-tone:${spec.color};color:${spec.color};`
            : '';
          element.style.cssText =
            `margin-left:${-spec.iconAnchor[0]}px;margin-top:${-spec.iconAnchor[1]}px;` +
            `width:${spec.iconSize[0]}px;height:${spec.iconSize[1]}px;` +
            `transform:translate(${point.x}px,${point.y}px);z-index:${place.z};` +
            `--marker-scale:${Number(spec.scale)};${tone}${look?.style ?? ''}`;
          element.append(contents[next++]);
          prepare?.(element, spec);
          fresh.push(element);
        } else if (look?.className) {
          element.classList.add(...look.className.split(' '));
        }
        fragment.append(element);
        this.places.set(element, place);
        // A marker placed again keeps its old position until it is moved to this one.
        if (again) this.place(element, place, point);
        made.push(element);
      });
      if (fresh.length > 0) measure?.(fresh, container);
      container.append(fragment);
      return made;
    }

    move(element: HTMLElement, latLng: LatLngPair): void {
      const place = this.places.get(element);
      const map = this._map as LeafletMap | undefined;
      if (!place || !map) return;
      place.latLng = latLng;
      this.place(element, place, map.latLngToLayerPoint(latLng).round());
    }

    drop(element: HTMLElement): void {
      if (!this.places.delete(element)) return;
      if (this.risen === element) this.risen = null;
      element.remove();
    }

    has(element: HTMLElement): boolean {
      return this.places.has(element);
    }

    private placeAll(at?: (latLng: LatLngPair) => Point): void {
      const map = this._map as LeafletMap | undefined;
      if (!map) return;
      for (const [element, place] of this.places)
        this.place(element, place, at ? at(place.latLng) : map.latLngToLayerPoint(place.latLng).round());
    }

    private place(element: HTMLElement, place: Place, point: Point): void {
      element.style.transform = `translate(${point.x}px,${point.y}px)`;
      place.z = point.y + place.zIndexOffset;
      this.setZ(element, element === this.risen);
    }

    private setZ(element: HTMLElement, raised: boolean): void {
      const place = this.places.get(element);
      if (place) element.style.zIndex = String(place.z + (raised ? MARKER_RISE_OFFSET : 0));
    }

    // As Leaflet's marker does on focus: the map pans so the whole icon is in view.
    private panInside(element: HTMLElement): void {
      const place = this.places.get(element);
      const map = this._map as LeafletMap | undefined;
      if (!place || !map) return;
      const [w, h] = place.size;
      const [x, y] = place.anchor;
      map.panInside(place.latLng, { paddingTopLeft: [x, y], paddingBottomRight: [w - x, h - y] });
    }
  };
}

const classes = new WeakMap<LeafletModule, new (handlers: MarkerSetHandlers) => MarkerSet>();

/** A new marker layer for this Leaflet module. */
export function createMarkerSet(L: LeafletModule, handlers: MarkerSetHandlers): MarkerSet {
  let Made = classes.get(L);
  if (!Made) {
    Made = define(L);
    classes.set(L, Made);
  }
  return new Made(handlers);
}
