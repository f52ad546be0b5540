// Keys of the ten packaged SVG files, kept apart from their URLs so the validator
// needs no asset imports.
export const PACKAGED_ASSET_KEYS = [
  'corvel/Customs.svg',
  'corvel/Factory.svg',
  'corvel/Woods.svg',
  'corvel/Shoreline.svg',
  'corvel/Interchange.svg',
  'corvel/Reserve.svg',
  'corvel/Lighthouse.svg',
  'corvel/StreetsOfTarkov.svg',
  'corvel/GroundZero.svg',
  'corvel/Terminal.svg',
] as const;

export type PackagedAssetKey = (typeof PACKAGED_ASSET_KEYS)[number];
