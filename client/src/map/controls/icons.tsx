// Tool icons and the layer glyph. The markup is fixed, never built from user text.
import { mapGlyph } from '../glyphs';

const ICON_PROPS = {
  width: 22,
  height: 22,
  viewBox: '0 0 24 24',
  fill: 'none',
  stroke: 'currentColor',
  strokeWidth: 1.8,
  strokeLinecap: 'round',
  strokeLinejoin: 'round',
  'aria-hidden': true,
  focusable: false,
} as const;

function Glyph({ name, size, color, className }: { name: string; size: number; color?: string; className?: string }) {
  return (
    <span
      className={className ?? 'map-glyph-icon'}
      style={{ display: 'inline-flex', width: size, height: size, color }}
      aria-hidden="true"
      // fixed glyph markup from the glyph table; the colour goes through the style API
      dangerouslySetInnerHTML={{
        __html: mapGlyph(name).replace('width="32" height="32"', `width="${size}" height="${size}"`),
      }}
    />
  );
}

export function ToolIcon({ tool }: { tool: string }) {
  switch (tool) {
    case 'move':
    case 'search':
      return <Glyph name={tool} size={22} className="tool-icon" />;
    case 'caution':
      return (
        <svg {...ICON_PROPS} className="tool-icon">
          <path d="M12 3L2.5 20h19z" />
          <path d="M12 9.5v5" />
          <circle cx="12" cy="17.3" r="0.6" fill="currentColor" />
        </svg>
      );
    case 'enemy':
      return (
        <svg {...ICON_PROPS} className="tool-icon">
          <path d="M5 5l14 14M19 5L5 19" />
        </svg>
      );
    case 'pen':
      return (
        <svg {...ICON_PROPS} className="tool-icon">
          <path d="M4 20l1-5L16 4l4 4L9 19z" />
          <path d="M14 6l4 4" />
        </svg>
      );
    case 'delete':
      return (
        <svg {...ICON_PROPS} className="tool-icon">
          <path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6" />
        </svg>
      );
    case 'range-delete':
      return (
        <svg {...ICON_PROPS} className="tool-icon">
          <path d="M3 8V3h5M16 3h5v5M21 16v5h-5M8 21H3v-5" />
          <rect x="8" y="8" width="8" height="8" />
        </svg>
      );
    default:
      return (
        <svg {...ICON_PROPS} className="tool-icon">
          <circle cx="12" cy="12" r="7" />
          <circle cx="12" cy="12" r="1.4" fill="currentColor" />
        </svg>
      );
  }
}

export function ClearOwnIcon() {
  return (
    <svg {...ICON_PROPS} width={24} height={24} className="tool-icon">
      <path d="M3 6h13M7 6V3.5h5V6M5 6l1 13h7l.6-7" />
      <circle cx="18" cy="18" r="5" fill="#101a18" />
      <circle cx="18" cy="16.6" r="1.5" />
      <path d="M15.4 21.2c.6-1.4 1.5-2 2.6-2s2 .6 2.6 2" />
    </svg>
  );
}

/** The glyph of a marker kind at 22 × 22 px in the given colour, else the text colour. */
export function LayerGlyph({ kind, color }: { kind: string; color?: string }) {
  return <Glyph name={kind} size={22} color={color} className="layer-glyph" />;
}
