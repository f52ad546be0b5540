import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { encodePicture, HEIGHT, PICTURE_DESCRIPTION, PICTURE_NAMES, pictureDir, readPicture, renderPicture, WIDTH } from '../../../scripts/generate-setup-pictures.mjs';

describe('setup pictures', () => {
  it.each(PICTURE_NAMES)('the stored %s.png is the generator output and says it is generated', (name) => {
    const stored = readPicture(readFileSync(join(pictureDir, `${name}.png`)));
    expect(stored.rows.equals(readPicture(encodePicture(name, renderPicture(name))).rows)).toBe(true);
    expect([stored.width, stored.height]).toEqual([WIDTH, HEIGHT]);
    expect(stored.texts.Description).toBe(PICTURE_DESCRIPTION);
    expect(stored.texts.Title).toContain('generated example');
  });

  it('draws the two scenes differently on the same map', () => {
    const [position, task] = PICTURE_NAMES.map((name) => renderPicture(name));
    expect(position!.equals(task!)).toBe(false);
    // The top-left corner is plain map in both.
    expect(position!.subarray(0, 30).equals(task!.subarray(0, 30))).toBe(true);
  });
});
