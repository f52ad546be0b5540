// Marker glyphs: fixed markup drawn in the current text colour, or as images in a hex colour, never built from user
// text.
const DARK = '#101a18';
const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

const RING_BASE = `<circle cx="16" cy="16" r="14" fill="${DARK}" stroke="currentColor" stroke-width="2.5"/>`;
const PIN_BASE =
  '<path d="M16 2C9.4 2 4.5 7 4.5 13.2c0 7.6 9.2 15.4 10.6 16.6a1.4 1.4 0 0 0 1.8 0c1.4-1.2 10.6-9 10.6-16.6C27.5 7 22.6 2 16 2z" fill="currentColor"/>' +
  `<circle cx="16" cy="13.2" r="9.7" fill="${DARK}"/>`;

const BODIES: Record<string, string> = {
  'sniper-scav':
    RING_BASE +
    '<g fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"><circle cx="16" cy="16" r="5"/>' +
    '<path d="M16 6v5M16 21v5M6 16h5M21 16h5"/></g>',
  scav:
    PIN_BASE +
    '<g fill="currentColor"><path d="M16 7.2c-3.3 0-5.6 2.3-5.6 5.2 0 1.8.9 3.1 2.1 3.9v2h7v-2c1.2-.8 2.1-2.1 2.1-3.9 0-2.9-2.3-5.2-5.6-5.2z"/></g>' +
    `<g fill="${DARK}"><circle cx="13.7" cy="12.8" r="1.5"/><circle cx="18.3" cy="12.8" r="1.5"/></g>`,
  boss: PIN_BASE + '<path d="M10 17.5l-1-8 4 3 3-5 3 5 4-3-1 8z" fill="currentColor"/>',
  pmc:
    PIN_BASE +
    '<path d="M16 6.6l1.9 4.3 4.7.4-3.6 3.1 1.1 4.6L16 16.6 11.9 19l1.1-4.6-3.6-3.1 4.7-.4z" fill="currentColor"/>',
  extract:
    RING_BASE +
    '<path d="M10 9h8v14h-8z" fill="currentColor"/>' +
    '<path d="M17 16h8M22 12.5l3.5 3.5-3.5 3.5" fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>',
  transit:
    '<g fill="none" stroke="currentColor" stroke-width="3" stroke-linecap="round" stroke-linejoin="round">' +
    '<path d="M12 5h14v22H12"/><path d="M4 16h13M13 11.5l4.5 4.5-4.5 4.5"/></g>',
  task:
    '<circle cx="16" cy="16" r="14" fill="none" stroke="currentColor" stroke-width="1.8"/>' +
    '<g fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round">' +
    '<path d="M11 8h7l4 4v12H11z"/><path d="M18 8v4h4"/><path d="M13.5 16h6M13.5 19.5h6" stroke-linecap="round"/></g>',
  search:
    '<g fill="none" stroke="currentColor" stroke-width="3.2" stroke-linecap="round"><circle cx="14" cy="14" r="7.5"/><path d="M19.5 19.5L26 26"/></g>',
  move:
    '<g fill="none" stroke="currentColor" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round">' +
    '<circle cx="19" cy="6.5" r="2.3" fill="currentColor"/><path d="M12 14l5-4 3 4 4 1.5M17 10l-2 8 4 3v6M15 18l-4 7"/>' +
    '<path d="M3 13h5M2 18h5M4 23h4"/></g>',
};

/** Markup of a 32 × 32 glyph; an unknown name gives an empty glyph. */
export function mapGlyph(name: string): string {
  const body = Object.prototype.hasOwnProperty.call(BODIES, name) ? BODIES[name] : '';
  const attr = body ? name : '';
  return `<svg xmlns="http://www.w3.org/2000/svg" class="map-glyph" viewBox="0 0 32 32" width="32" height="32" aria-hidden="true" focusable="false" data-map-glyph="${attr}">${body}</svg>`;
}

const SMALL_PIN_GLYPHS: Record<string, string> = {
  caution:
    '<path d="M12 3L2.5 20h19z" fill="none" stroke="currentColor" stroke-width="2.05" stroke-linejoin="round"/>' +
    '<path d="M12 9.5v5" stroke="currentColor" stroke-width="2.05" stroke-linecap="round"/><circle cx="12" cy="17.3" r="1.2" fill="currentColor"/>',
  enemy: '<path d="M5 5l14 14M19 5L5 19" stroke="currentColor" stroke-width="2.05" stroke-linecap="round"/>',
  pin: '<circle cx="12" cy="12" r="7" fill="none" stroke="currentColor" stroke-width="2.15"/><circle cx="12" cy="12" r="1.4" fill="currentColor"/>',
};

export function pinGlyphHtml(type: string): string {
  if (type === 'move' || type === 'search') return mapGlyph(type);
  const body = type === 'caution' || type === 'enemy' ? SMALL_PIN_GLYPHS[type] : SMALL_PIN_GLYPHS.pin;
  const name = type === 'caution' || type === 'enemy' ? type : 'pin';
  return `<svg xmlns="http://www.w3.org/2000/svg" class="map-glyph pin-glyph" viewBox="0 0 24 24" width="24" height="24" aria-hidden="true" focusable="false" data-map-glyph="${name}">${body}</svg>`;
}

// Image addresses of glyphs by name, colour, size and pixel ratio. A marker shows its glyph as one of these, drawn
// once for every marker of that look: an inline glyph, glow filter and all, cost each marker its own elements,
// style, paint and raster on every map shown, and an SVG image is drawn again for every marker that shows it.
const glyphImages = new Map<string, string>();
const GLYPH_IMAGES_LIMIT = 500;

/** How far the image of a glyph reaches past the glyph on each side, in CSS pixels: room for its glow. */
export const GLYPH_IMAGE_MARGIN_PX = 4;

/** What tells one glyph look from another: the image of each is drawn once. */
function lookKey(name: string, color: string, sizePx: number, ratio: number): string {
  return `${name}|${color}|${sizePx}|${ratio}`;
}

/**
 * A map glyph as one image: drawn `sizePx` wide in `color` (six hex digits) with the 2 px glow the marker style
 * gives an inline glyph, on a margin for the glow, so the image is the glyph's size plus twice the margin. It is a
 * bitmap at the screen's pixel ratio where the page can draw one, else the same drawing as an SVG image.
 */
export function glyphImageUrl(name: string, color: string, sizePx: number): string {
  const ratio = pixelRatio();
  const key = lookKey(name, color, sizePx, ratio);
  let url = glyphImages.get(key);
  if (url === undefined) {
    const body = Object.prototype.hasOwnProperty.call(BODIES, name) ? BODIES[name] : '';
    const tone = HEX_COLOR.test(color) ? color : DARK;
    url = glyphBitmapUrl(body, tone, sizePx, ratio) ?? glyphSvgUrl(body, tone, sizePx);
    if (glyphImages.size >= GLYPH_IMAGES_LIMIT) glyphImages.clear();
    glyphImages.set(key, url);
  }
  return url;
}

// One style rule per glyph look, each giving its elements the image: a marker then carries a short class, not the
// image's address, in its markup and style, and the browser resolves the image once per look.
const glyphLooks = new Map<string, string>();
let glyphLookSheet: CSSStyleSheet | null = null;

/** The class that shows a glyph's image (as `glyphImageUrl` draws it) as an element's background. */
export function glyphImageClass(name: string, color: string, sizePx: number): string {
  const key = lookKey(name, color, sizePx, pixelRatio());
  const sheet = lookSheet();
  let className = glyphLooks.get(key);
  if (className === undefined) {
    className = `map-glyph-look-${glyphLooks.size + 1}`;
    sheet?.insertRule(`.${className}{background-image:url("${glyphImageUrl(name, color, sizePx)}")}`);
    glyphLooks.set(key, className);
  }
  return className;
}

function lookSheet(): CSSStyleSheet | null {
  if (glyphLookSheet?.ownerNode?.isConnected) return glyphLookSheet;
  if (typeof document === 'undefined') return null;
  // A sheet gone from the page (a test emptied it) takes its rules along: they are made again.
  if (glyphLookSheet) glyphLooks.clear();
  const style = document.createElement('style');
  style.setAttribute('data-map-glyph-looks', '');
  document.head.append(style);
  glyphLookSheet = style.sheet;
  return glyphLookSheet;
}

/** The screen's pixel ratio, which a glyph bitmap is drawn for. */
export function pixelRatio(): number {
  const ratio = globalThis.devicePixelRatio;
  return typeof ratio === 'number' && Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
}

function glyphSvgUrl(body: string, tone: string, sizePx: number): string {
  // Lengths in glyph units, of which the glyph is 32 wide.
  const unit = 32 / sizePx;
  const margin = GLYPH_IMAGE_MARGIN_PX * unit;
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="${-margin} ${-margin} ${32 + 2 * margin} ${32 + 2 * margin}">` +
    `<g color="${tone}" style="filter:drop-shadow(0 0 ${2 * unit}px color-mix(in srgb, currentColor 55%, transparent))">` +
    `${body}</g></svg>`;
  return `data:image/svg+xml,${encodeURIComponent(svg)}`;
}

interface Stroke {
  readonly fill: string;
  readonly stroke: string;
  readonly width: number;
  readonly cap: CanvasLineCap;
  readonly join: CanvasLineJoin;
}

const SVG_DEFAULTS: Stroke = { fill: '#000000', stroke: 'none', width: 1, cap: 'butt', join: 'miter' };

// The glyph markup uses groups, paths and circles with fill and stroke attributes alone; they are drawn in document
// order, fill before stroke, as SVG paints them.
function drawShapes(ctx: CanvasRenderingContext2D, parent: Element, tone: string, inherited: Stroke): void {
  const paint = (value: string) => (value === 'currentColor' ? tone : value);
  for (const node of Array.from(parent.children)) {
    const own: Stroke = {
      fill: node.getAttribute('fill') ?? inherited.fill,
      stroke: node.getAttribute('stroke') ?? inherited.stroke,
      width: Number(node.getAttribute('stroke-width') ?? inherited.width),
      cap: (node.getAttribute('stroke-linecap') as CanvasLineCap | null) ?? inherited.cap,
      join: (node.getAttribute('stroke-linejoin') as CanvasLineJoin | null) ?? inherited.join,
    };
    let shape: Path2D | null = null;
    if (node.localName === 'g') drawShapes(ctx, node, tone, own);
    else if (node.localName === 'path') shape = new Path2D(node.getAttribute('d') ?? '');
    else if (node.localName === 'circle') {
      const at = (name: string) => Number(node.getAttribute(name) ?? 0);
      shape = new Path2D();
      shape.arc(at('cx'), at('cy'), at('r'), 0, 2 * Math.PI);
      shape.closePath();
    }
    if (!shape) continue;
    if (own.fill !== 'none') {
      ctx.fillStyle = paint(own.fill);
      ctx.fill(shape);
    }
    if (own.stroke !== 'none' && own.width > 0) {
      ctx.strokeStyle = paint(own.stroke);
      ctx.lineWidth = own.width;
      ctx.lineCap = own.cap;
      ctx.lineJoin = own.join;
      ctx.stroke(shape);
    }
  }
}

// The two canvases every glyph is drawn on. Setting a canvas's size clears it and resets its context, so each glyph
// starts as on new canvases, without the cost of making them: a map's first markers wait on their glyphs.
let glyphCanvases: readonly [HTMLCanvasElement, HTMLCanvasElement] | null = null;

/** The glyph drawn into a PNG, or null where the page has no canvas to draw it (tests). */
function glyphBitmapUrl(body: string, tone: string, sizePx: number, ratio: number): string | null {
  if (typeof document === 'undefined' || typeof OffscreenCanvas === 'undefined') return null;
  const side = Math.max(1, Math.round((sizePx + 2 * GLYPH_IMAGE_MARGIN_PX) * ratio));
  glyphCanvases ??= [document.createElement('canvas'), document.createElement('canvas')];
  const [shape, out] = glyphCanvases;
  shape.width = shape.height = out.width = out.height = side;
  const shapeCtx = shape.getContext('2d');
  const outCtx = out.getContext('2d');
  if (!shapeCtx || !outCtx) return null;
  const devicePx = side / (sizePx + 2 * GLYPH_IMAGE_MARGIN_PX);
  const unit = (devicePx * sizePx) / 32;
  shapeCtx.setTransform(unit, 0, 0, unit, GLYPH_IMAGE_MARGIN_PX * devicePx, GLYPH_IMAGE_MARGIN_PX * devicePx);
  // SVG's default; a canvas starts at 10.
  shapeCtx.miterLimit = 4;
  const parsed = new DOMParser().parseFromString(
    `<svg xmlns="http://www.w3.org/2000/svg">${body}</svg>`,
    'image/svg+xml',
  ).documentElement;
  drawShapes(shapeCtx, parsed, tone, SVG_DEFAULTS);
  // The glow of the whole glyph, as the marker style's drop shadow draws it: its colour at 55 %.
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(tone.slice(i, i + 2), 16));
  outCtx.filter = `drop-shadow(0 0 ${2 * devicePx}px rgb(${r} ${g} ${b} / 0.55))`;
  outCtx.drawImage(shape, 0, 0);
  return out.toDataURL('image/png');
}
