import { describe, expect, it } from 'vitest';
import { mapAssetBase, mapAssetServeBase, servedMapAssetUrl } from './hosts';

describe('map-asset serving address', () => {
  it.each([
    [{}, mapAssetBase],
    [{ VITE_HALVANE_MAP_ASSET_URL: '  ' }, mapAssetBase],
    [{ VITE_HALVANE_MAP_ASSET_URL: 'http://127.0.0.1:8789/maps/' }, 'http://127.0.0.1:8789/maps/'],
    [{ VITE_HALVANE_MAP_ASSET_URL: 'http://127.0.0.1:8789/maps' }, 'http://127.0.0.1:8789/maps/'],
  ])('reads the build setting %j', (env, base) => {
    expect(mapAssetServeBase(env)).toBe(base);
  });

  it('moves only URLs under the asset base', () => {
    const base = 'http://127.0.0.1:8789/maps/';
    expect(servedMapAssetUrl(`${mapAssetBase}customs/main/{z}/{x}/{y}.png`, base)).toBe(
      `${base}customs/main/{z}/{x}/{y}.png`,
    );
    expect(servedMapAssetUrl('https://elsewhere.example/maps/a.svg', base)).toBe(
      'https://elsewhere.example/maps/a.svg',
    );
    expect(servedMapAssetUrl('/assets/Customs.svg', base)).toBe('/assets/Customs.svg');
  });
});
