// @vitest-environment node
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import {
  encodePicture,
  HEIGHT,
  PICTURE_DESCRIPTION,
  PICTURE_NAMES,
  pictureDir,
  readPicture,
  renderPicture,
  WIDTH,
} from '../../../scripts/generate-setup-pictures.mjs';

// Drawing both pictures takes a few seconds on a loaded machine; they are drawn once.
const rendered = new Map<string, Buffer>();
beforeAll(() => {
  for (const name of PICTURE_NAMES) rendered.set(name, renderPicture(name));
}, 120_000);

describe('setup pictures', () => {
  it.each(PICTURE_NAMES)('the stored %s.png is the generator output and says it is generated', (name) => {
    const stored = readPicture(readFileSync(join(pictureDir, `${name}.png`)));
    expect(stored.rows.equals(readPicture(encodePicture(name, rendered.get(name)!)).rows)).toBe(true);
    expect([stored.width, stored.height]).toEqual([WIDTH, HEIGHT]);
    expect(stored.texts.Description).toBe(PICTURE_DESCRIPTION);
    expect(stored.texts.Title).toContain('generated example');
  });

  it('draws the two scenes differently on the same map', () => {
    const [position, task] = PICTURE_NAMES.map((name) => rendered.get(name)!);
    expect(position.equals(task)).toBe(false);
    // The top-left corner is plain map in both.
    expect(position.subarray(0, 30).equals(task.subarray(0, 30))).toBe(true);
  });
});
