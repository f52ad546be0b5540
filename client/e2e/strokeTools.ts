// Stroke and tool helpers shared by the delete tool's browser tests.
import { expect } from 'vitest';
import type { Page } from 'playwright-core';
import { nextFrames } from './support';

export type Point = { x: number; y: number };

export const strokeCount = async (page: Page) =>
  Number((await page.locator('[data-stroke-count]').first().getAttribute('data-stroke-count')) ?? 0);
export const renderer = (page: Page) => page.locator('.map-view-leaflet').getAttribute('data-stroke-renderer');
export const armedTool = (page: Page) => page.locator('.map-view').getAttribute('data-armed-tool');

export async function mapCentre(page: Page): Promise<Point> {
  const box = (await page.locator('.map-view-leaflet').boundingBox())!;
  return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
}

/** Hides the game-data markers so presses land on the bare map. */
export async function hideLayers(page: Page, dock = false) {
  if (dock) await page.locator('.mobile-map-dock').getByRole('button', { name: 'Display' }).tap();
  for (const name of ['Extract', 'Spawn']) {
    const button = page.getByRole('button', { name, exact: true });
    await (dock ? button.tap() : button.click());
    await page.getByRole('button', { name, exact: true, pressed: false }).waitFor();
  }
  if (dock) await page.locator('.mobile-map-dock').getByRole('button', { name: 'Map' }).tap();
  await nextFrames(page);
}

/** A pen stroke dragged with the mouse from one point to another; waits until the map draws it. */
export async function penStroke(page: Page, from: Point, to: Point) {
  const before = await strokeCount(page);
  // The tool button toggles: a second press would disarm the pen.
  if ((await armedTool(page)) !== 'pen') await page.getByRole('button', { name: 'Pen', exact: true }).click();
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
  await expect.poll(() => strokeCount(page)).toBe(before + 1);
}

/**
 * The cursor with the mouse held over a point, as the player sees it. The mouse wobbles by a
 * pixel on each call: Leaflet's renderer looks at the pointer only every 32 ms.
 */
export async function cursorAt(page: Page, p: Point, wobble = { n: 0 }): Promise<string> {
  wobble.n += 1;
  await page.mouse.move(p.x + (wobble.n % 2), p.y);
  return page.evaluate(({ x, y }) => getComputedStyle(document.elementFromPoint(x, y)!).cursor, {
    x: p.x + (wobble.n % 2),
    y: p.y,
  });
}
