// The build keeps the packaged artwork as ten separate hashed files with the exact digested bytes.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { build } from 'vite';
import { packagedAssetDigests } from '../src/data/packagedAssets';
import { clientRoot, outputDir } from './support';

it('emits the ten packaged SVG files unchanged and not inlined', async () => {
  const outDir = join(outputDir, 'data-build');
  await build({
    root: clientRoot,
    configFile: join(clientRoot, 'vite.config.ts'),
    logLevel: 'warn',
    build: {
      outDir,
      emptyOutDir: true,
      rollupOptions: { input: { data: join(clientRoot, 'src/data/packagedAssets.ts') } },
    },
  });
  const assets = join(outDir, 'assets');
  const svgs = readdirSync(assets).filter((name) => name.endsWith('.svg'));
  expect(svgs).toHaveLength(10);
  const digests = new Map(
    svgs.map((name) => [
      name.replace(/-[A-Za-z0-9_-]+\.svg$/, '.svg'),
      createHash('sha256')
        .update(readFileSync(join(assets, name)))
        .digest('hex'),
    ]),
  );
  for (const [key, digest] of Object.entries(packagedAssetDigests)) {
    expect([key, digests.get(key.replace('corvel/', ''))]).toEqual([key, digest]);
  }
  const script = readdirSync(assets).find((name) => name.endsWith('.js'))!;
  const code = readFileSync(join(assets, script), 'utf8');
  expect(code).not.toContain('data:image/svg+xml');
  for (const name of svgs) expect(code).toContain(name);
});
