// The layer toggles of the map controls: which spawn and extract categories are shown.
export const spawnLayerCategories = ['scav', 'sniper-scav', 'boss', 'pmc'] as const;
export const extractLayerCategories = ['pmc', 'scav', 'shared', 'co-op', 'transit'] as const;

export type LayerVisibility = Readonly<Record<string, boolean>>;

export const spawnLayerDefaults: LayerVisibility = Object.freeze({
  scav: true,
  'sniper-scav': true,
  boss: true,
  pmc: true,
});
export const extractLayerDefaults: LayerVisibility = Object.freeze({
  transit: true,
  pmc: true,
  scav: true,
  shared: true,
  'co-op': true,
});

export function toggleCategory(visibility: LayerVisibility, category: string): LayerVisibility {
  return { ...visibility, [category]: visibility[category] !== true };
}

/** Switching a section off hides all of its categories; switching it on leaves them as they are. */
export function sectionEnabledChange(visibility: LayerVisibility, enabled: boolean): LayerVisibility {
  if (enabled) return visibility;
  return Object.fromEntries(Object.keys(visibility).map((key) => [key, false]));
}
