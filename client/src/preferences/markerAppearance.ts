// Colour and size per styleable marker kind, as the preferences store it.

export const markerKinds = [
  'transit',
  'spawn-scav',
  'spawn-sniper-scav',
  'spawn-boss',
  'spawn-pmc',
  'extract-pmc',
  'extract-scav',
  'extract-shared',
  'extract-co-op',
  'pin',
  'move',
  'caution',
  'enemy',
  'search',
  'self-position',
  'task',
] as const;

export type MarkerKind = (typeof markerKinds)[number];

export interface MarkerStyle {
  /** "#" and six lower-case hex digits; absent for kinds drawn in their owner's colour. */
  readonly color?: string;
  readonly sizePercent: number;
}

export type MarkerAppearance = Readonly<Record<MarkerKind, MarkerStyle>>;

export const markerSizeSteps: readonly number[] = [50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150];

/** Kinds that always take the colour of the player who owns them. */
export const ownerColoredKinds: ReadonlySet<MarkerKind> = new Set<MarkerKind>(['pin', 'self-position']);

const defaultColors: Readonly<Record<MarkerKind, string | undefined>> = {
  transit: '#a8bdc3',
  'spawn-scav': '#e7b85f',
  'spawn-sniper-scav': '#9860c7',
  'spawn-boss': '#df6b72',
  'spawn-pmc': '#83b985',
  'extract-pmc': '#83b985',
  'extract-scav': '#e7b85f',
  'extract-shared': '#7e9aac',
  'extract-co-op': '#b29a68',
  pin: undefined,
  move: '#7eadd5',
  caution: '#b09a5c',
  enemy: '#a95e5e',
  search: '#628b6b',
  'self-position': undefined,
  task: '#c98a45',
};

function styleOf(color: string | undefined, sizePercent: number): MarkerStyle {
  return Object.freeze(color === undefined ? { sizePercent } : { color, sizePercent });
}

export const defaultMarkerAppearance: MarkerAppearance = Object.freeze(
  Object.fromEntries(markerKinds.map((kind) => [kind, styleOf(defaultColors[kind], 100)])) as Record<
    MarkerKind,
    MarkerStyle
  >,
);

const hexColor = /^#[0-9a-fA-F]{6}$/;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Rebuilds a full appearance from any stored value, kind by kind in the fixed order. */
export function normalizeMarkerAppearance(stored: unknown): MarkerAppearance {
  const source = isRecord(stored) ? stored : {};
  const result = {} as Record<MarkerKind, MarkerStyle>;
  for (const kind of markerKinds) {
    const entry = isRecord(source[kind]) ? source[kind] : {};
    const size = entry.sizePercent;
    const sizePercent = typeof size === 'number' && markerSizeSteps.includes(size) ? size : 100;
    let color: string | undefined;
    if (!ownerColoredKinds.has(kind)) {
      const storedColor = entry.color;
      color =
        typeof storedColor === 'string' && hexColor.test(storedColor) ? storedColor.toLowerCase() : defaultColors[kind];
    }
    result[kind] = color === undefined ? { sizePercent } : { color, sizePercent };
  }
  return result;
}
