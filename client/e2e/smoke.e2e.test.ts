import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchBrowser, screenshot, serveBuild } from './support';

let server: Awaited<ReturnType<typeof serveBuild>>;
let browser: Browser;
beforeAll(async () => {
  server = await serveBuild();
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

test('the built app loads on loopback', async () => {
  const page = await browser.newPage();
  await page.goto(server.url);
  await expect.poll(() => page.locator('#root').innerText()).toContain('Halvane');
  await screenshot(page, 'smoke');
});
