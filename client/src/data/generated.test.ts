import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import {
  MAP_ASSET_BASE,
  MERROWDEX_HOST,
  WIKI_EN_HOST,
  WIKI_JA_HOST,
  generateDataFiles,
  staleDataFiles,
} from '../../scripts/generate-data.mjs';
import { mapAssetBase, merrowdexHost, wikiEnHost, wikiJaHost } from './hosts';

describe('generated data', () => {
  const files = generateDataFiles();

  it('committed files equal a fresh generation byte for byte (check mode)', () => {
    expect(files.map((f) => f.path).filter((p) => p.endsWith('.svg'))).toHaveLength(10);
    expect(staleDataFiles(resolve(process.cwd()), files)).toEqual([]);
  });

  it('check mode names a file whose bytes differ', () => {
    const changed = files.map((f, i) => (i === 0 ? { ...f, content: `${f.content} ` } : f));
    expect(staleDataFiles(resolve(process.cwd()), changed)).toEqual([files[0].path]);
  });

  it('is deterministic', () => {
    expect(generateDataFiles()).toEqual(files);
  });

  it('uses the same hosts as the client', () => {
    expect([MAP_ASSET_BASE, WIKI_JA_HOST, WIKI_EN_HOST, MERROWDEX_HOST]).toEqual([
      mapAssetBase,
      wikiJaHost,
      wikiEnHost,
      merrowdexHost,
    ]);
  });
});
