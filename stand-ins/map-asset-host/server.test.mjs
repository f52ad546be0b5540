// Self-check of the stand-in: node --test stand-ins/map-asset-host/server.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { inflateSync } from 'node:zlib';
import { floorColor, startMapAssetHost } from './server.mjs';

test('serves tiles for any index with per-floor colours and sizes, and the modes', async () => {
  const host = await startMapAssetHost();
  try {
    const tile = await fetch(`${host.url}/maps/labs_v4/1st/-2/-1/-3.png`);
    assert.equal(tile.status, 200);
    const png = Buffer.from(await tile.arrayBuffer());
    assert.equal(png.readUInt32BE(16), 175);
    const other = Buffer.from(await (await fetch(`${host.url}/maps/customs_0.16/main/3/4/5.png`)).arrayBuffer());
    assert.equal(other.readUInt32BE(16), 256);
    assert.notDeepEqual(floorColor('customs_0.16/main'), floorColor('customs_0.16/underground'));
    const idat = other.indexOf('IDAT');
    const raw = inflateSync(other.subarray(idat + 4, idat + 4 + other.readUInt32BE(idat - 4)));
    const at = 10 * (1 + 256 * 3) + 1 + 10 * 3; // pixel (10, 10) after each row's filter byte
    assert.deepEqual([...raw.subarray(at, at + 3)], floorColor('customs_0.16/main'));
    assert.equal((await fetch(`${host.url}/404/maps/customs_0.16/main/3/4/5.png`)).status, 404);
    const started = Date.now();
    assert.equal((await fetch(`${host.url}/slow/150/maps/factory/main/1/0/0.png`)).status, 200);
    assert.ok(Date.now() - started >= 140);
  } finally {
    await host.close();
  }
});
