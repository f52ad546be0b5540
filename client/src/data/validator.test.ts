import { describe, expect, it } from 'vitest';
import { packagedIndex } from '../test/packagedIndex';
import { coordinateEvidenceRecords } from './packagedDatasets';
import { isValidDataIndex } from './validator';

// Mutable JSON view of a clone of the packaged index.
type J = any; // eslint-disable-line @typescript-eslint/no-explicit-any -- the cases build malformed JSON of every shape

function mutated(change: (index: J) => void): unknown {
  const clone = structuredClone(packagedIndex) as J;
  change(clone);
  return clone;
}

const byMap = (list: J[], mapId: string) => list.find((p) => p.mapId === mapId);
const manifest = (ix: J, id: string) => ix.mapManifests.find((m: J) => m.id === id);
const plainExtract = (ix: J) => ix.extractPoints.find((e: J) => e.coordinateEvidence === undefined);
const customsEvidenceExtract = (ix: J) =>
  ix.extractPoints.find((e: J) => e.extractId === coordinateEvidenceRecords[0].runtimeId);
const sniper = (ix: J) => ix.spawnPoints.find((s: J) => s.category === 'sniper-scav');
const someTransit = (ix: J) => ix.transitPoints.find((t: J) => t.coordinateEvidence === undefined);
const unavailableTransit = (ix: J) => {
  const { coordinate: _c, coordinateEvidence: _e, ...rest } = someTransit(ix);
  return { ...rest, transitId: 'transit:' + 'a'.repeat(24), reason: 'outside-reviewed-map-extent' };
};
const taskWithLocations = (ix: J) => ix.tasks.find((t: J) => t.locations.length > 0 && t.modes.length === 3);

describe('isValidDataIndex', () => {
  it('accepts the packaged index and a JSON round trip of it', () => {
    expect(isValidDataIndex(packagedIndex)).toBe(true);
    expect(isValidDataIndex(JSON.parse(JSON.stringify(packagedIndex)))).toBe(true);
  });

  // One row per rule: each mutation alone must turn the index invalid.
  const invalid: [string, (ix: J) => void][] = [
    ['classification version negative', (ix) => (ix.spawnClassificationVersion = -1)],
    ['classification version fractional', (ix) => (ix.spawnClassificationVersion = 2.5)],
    ['status unknown', (ix) => (ix.status = 'partial')],
    ['revision not a text', (ix) => (ix.revision = 7)],
    ['task revision missing', (ix) => delete ix.taskDataRevision],
    ['twelve manifests', (ix) => ix.mapManifests.pop()],
    ['fourteen manifests', (ix) => ix.mapManifests.push(structuredClone(ix.mapManifests[0]))],
    ['thirteen with one repeated', (ix) => (ix.mapManifests[12] = structuredClone(ix.mapManifests[0]))],
    ['foreign manifest id', (ix) => (ix.mapManifests[12].id = 'moon')],
    ['tasks not a list', (ix) => (ix.tasks = {})],
    ['unavailable transits missing', (ix) => delete ix.unavailableTransits],
    ['manifest empty display name', (ix) => (ix.mapManifests[3].displayName = '')],
    [
      'single-floor with two floors',
      (ix) => {
        const m = manifest(ix, 'woods');
        m.sourceFloorCount = 2;
        m.floors.push({ id: 'Roof', label: 'R' });
        m.source.asset.layers.push({ ...m.source.asset.layers[0], id: 'Roof', label: 'R' });
      },
    ],
    ['floor count differs from floors', (ix) => (manifest(ix, 'customs').sourceFloorCount = 6)],
    [
      'repeated floor id',
      (ix) => {
        const m = manifest(ix, 'reserve');
        m.floors[1].id = m.floors[0].id;
        m.source.asset.layers[1].id = m.floors[0].id;
      },
    ],
    ['unknown status with a source', (ix) => (manifest(ix, 'terminal').floorDataStatus = 'unknown')],
    ['world bounds not finite', (ix) => (manifest(ix, 'customs').source.worldBounds[0][1] = null)],
    ['transform of three numbers', (ix) => manifest(ix, 'customs').source.displayTransform.pop()],
    ['asset kind unknown', (ix) => (manifest(ix, 'customs').source.asset.kind = 'png')],
    ['layer label differs from floor', (ix) => (manifest(ix, 'customs').source.asset.layers[1].label = 'B2')],
    [
      'layer url off the asset base',
      (ix) => (manifest(ix, 'customs').source.asset.layers[0].url = 'https://elsewhere.example/maps/x.svg'),
    ],
    [
      'aerial url off the asset base',
      (ix) => (manifest(ix, 'factory').source.asset.layers[0].aerialUrl = 'http://maps.halvane.example/maps/a.png'),
    ],
    [
      'svg layer with unknown bundled key',
      (ix) => (manifest(ix, 'customs').source.asset.layers[0].bundledAssetKey = 'corvel/Labs.svg'),
    ],
    [
      'svg layer digest in upper case',
      (ix) => {
        const layer = manifest(ix, 'customs').source.asset.layers[0];
        layer.sourceSha256 = layer.sourceSha256.toUpperCase();
      },
    ],
    [
      'tiles layer with a digest',
      (ix) => (manifest(ix, 'laboratory').source.asset.layers[0].sourceSha256 = '0'.repeat(64)),
    ],
    ['tile size not a number', (ix) => (manifest(ix, 'customs').source.asset.tileSize = '256')],
    [
      'unavailable spawn counts over 39',
      (ix) =>
        (ix.unavailableSpawnCounts = Array.from({ length: 40 }, (_, i) => ({
          mapId: 'woods',
          mode: 'pve',
          count: i + 1,
        }))),
    ],
    [
      'unavailable spawn counts repeat a pair',
      (ix) =>
        (ix.unavailableSpawnCounts = [
          { mapId: 'woods', mode: 'pve', count: 3 },
          { mapId: 'woods', mode: 'pve', count: 4 },
        ]),
    ],
    ['unavailable spawn count 0', (ix) => (ix.unavailableSpawnCounts = [{ mapId: 'woods', mode: 'pve', count: 0 }])],
    [
      'unavailable spawn count 100001',
      (ix) => (ix.unavailableSpawnCounts = [{ mapId: 'woods', mode: 'pve', count: 100001 }]),
    ],
    [
      'unavailable spawn count foreign mode',
      (ix) => (ix.unavailableSpawnCounts = [{ mapId: 'woods', mode: 'arena', count: 1 }]),
    ],
    ['available with no tasks', (ix) => (ix.tasks = [])],
    [
      'available with unknown floors',
      (ix) => {
        const m = manifest(ix, 'labyrinth');
        Object.assign(m, { floorDataStatus: 'unknown', sourceFloorCount: null, floors: [], source: null });
      },
    ],
    ['task id of 23 digits', (ix) => (ix.tasks[0].taskId = ix.tasks[0].taskId.slice(1))],
    ['task id repeated in other case', (ix) => (ix.tasks[1].taskId = ix.tasks[0].taskId.toUpperCase())],
    ['task name not a text', (ix) => (ix.tasks[0].displayName.ja = null)],
    ['task without the ja link key', (ix) => delete ix.tasks[0].references.wikiJaUrl],
    [
      'task ja link on the wrong host',
      (ix) => (ix.tasks[0].references.wikiJaUrl = 'https://en.wiki.halvane.example/x'),
    ],
    [
      'task en link over http',
      (ix) => (ix.tasks[0].references.wikiEnUrl = ix.tasks[0].references.wikiEnUrl.replace('https:', 'http:')),
    ],
    ['task data link not a URL', (ix) => (ix.tasks[0].references.merrowdexUrl = 'merrowdex.halvane.example/task')],
    ['task with empty modes', (ix) => (ix.tasks[0].modes = [])],
    ['task with repeated mode', (ix) => (ix.tasks[0].modes = ['pve', 'pve'])],
    ['task with level 0', (ix) => (ix.tasks[0].level = 0)],
    ['task with level 5', (ix) => (ix.tasks[0].level = 5)],
    ['task with level 2.5', (ix) => (ix.tasks[0].level = 2.5)],
    ['task with null level', (ix) => (ix.tasks[0].level = null)],
    ['trader id malformed', (ix) => (ix.tasks[0].trader.traderId = 'xyz')],
    [
      'repeated location id',
      (ix) => {
        const t = taskWithLocations(ix);
        t.locations[1].locationId = t.locations[0].locationId;
      },
    ],
    [
      'location on a floor of another map',
      (ix) => (taskWithLocations(ix).locations[0].coordinate.floorId = 'Ground_Floor'),
    ],
    [
      "location mode outside the task's",
      (ix) => {
        const t = ix.tasks.find((x: J) => x.modes.length === 1 && x.locations.length > 0);
        t.locations[0].modes = ['pvp-season', 'pve', 'pvp'].filter((m) => m !== t.modes[0]).slice(0, 1);
      },
    ],
    ['location objective label not a text', (ix) => (taskWithLocations(ix).locations[0].objectiveLabel = 5)],
    ['spawn id repeated', (ix) => (ix.spawnPoints[1].spawnId = ix.spawnPoints[0].spawnId)],
    ['spawn on a foreign map', (ix) => (ix.spawnPoints[0].mapId = 'moon')],
    ['spawn x a millionth above 100', (ix) => (ix.spawnPoints[0].coordinate.x = 100.000001)],
    ['spawn y negative', (ix) => (ix.spawnPoints[0].coordinate.y = -0.000001)],
    ['spawn z not finite', (ix) => (ix.spawnPoints[0].coordinate.z = null)],
    ['spawn category unknown', (ix) => (ix.spawnPoints[0].category = 'raider')],
    ['spawn empty label', (ix) => (ix.spawnPoints[0].label = '')],
    ['sniper without status at version 2', (ix) => delete sniper(ix).evidenceStatus],
    [
      'evidence status on a boss',
      (ix) => (ix.spawnPoints.find((s: J) => s.category === 'boss').evidenceStatus = 'unverified'),
    ],
    ['sniper status unknown', (ix) => (sniper(ix).evidenceStatus = 'rumoured')],
    [
      'transit prefix in upper case',
      (ix) => (ix.transitPoints[0].transitId = ix.transitPoints[0].transitId.replace('transit:', 'Transit:')),
    ],
    ['transit id of 23 digits', (ix) => (ix.transitPoints[0].transitId = ix.transitPoints[0].transitId.slice(0, -1))],
    [
      'transit repeated in unavailable list',
      (ix) => ix.unavailableTransits.push({ ...unavailableTransit(ix), transitId: someTransit(ix).transitId }),
    ],
    ['transit without condition key', (ix) => delete ix.transitPoints[0].condition],
    ['transit empty destination', (ix) => (ix.transitPoints[0].destinationName.en = '')],
    ['transit outside the box', (ix) => (someTransit(ix).coordinate.y = 101)],
    [
      'unavailable transit with null coordinate',
      (ix) => ix.unavailableTransits.push({ ...unavailableTransit(ix), coordinate: null }),
    ],
    [
      'unavailable transit with another reason',
      (ix) => ix.unavailableTransits.push({ ...unavailableTransit(ix), reason: 'hidden' }),
    ],
    ['extract id repeated', (ix) => (ix.extractPoints[1].extractId = ix.extractPoints[0].extractId)],
    ['extract category unknown', (ix) => (ix.extractPoints[0].category = 'boat')],
    ['extract empty name', (ix) => (ix.extractPoints[0].displayName.ja = '')],
    ['extract condition with empty text', (ix) => (ix.extractPoints[0].condition = { ja: '', en: 'x' })],
    ['extract ja link null', (ix) => (plainExtract(ix).references.wikiJaUrl = null)],
    ['extract on icebreaker floor of customs', (ix) => (plainExtract(ix).coordinate.floorId = 'infirmary')],
    ['customs evidence extract without its mark', (ix) => delete customsEvidenceExtract(ix).coordinateEvidence],
    ['customs evidence extract off by a millionth', (ix) => (customsEvidenceExtract(ix).coordinate.y = -3.256341)],
    ['customs evidence extract with a floor', (ix) => (customsEvidenceExtract(ix).coordinate.floorId = 'Ground_Level')],
    [
      'customs evidence extract under another id',
      (ix) => (customsEvidenceExtract(ix).extractId = 'extract:' + 'b'.repeat(24)),
    ],
    ['customs world bounds changed', (ix) => (manifest(ix, 'customs').source.worldBounds[0][0] = 699)],
    ['customs rotation changed', (ix) => (manifest(ix, 'customs').source.rotationDegrees = 90)],
    [
      'evidence mark on a point without a record',
      (ix) => (plainExtract(ix).coordinateEvidence = 'source-outside-artwork'),
    ],
    ['evidence mark of another kind', (ix) => (customsEvidenceExtract(ix).coordinateEvidence = 'outside')],
  ];

  it.each(invalid)('rejects: %s', (_name, change) => {
    expect(isValidDataIndex(mutated(change))).toBe(false);
  });

  const valid: [string, (ix: J) => void][] = [
    ['task id in upper case', (ix) => (ix.tasks[0].taskId = ix.tasks[0].taskId.toUpperCase())],
    ['task without level', (ix) => delete ix.tasks[0].level],
    ['task with empty names', (ix) => (ix.tasks[0].displayName = { ja: '', en: '' })],
    ['task without trader', (ix) => delete ix.tasks[0].trader],
    ['spawn on the box edge', (ix) => Object.assign(ix.spawnPoints[0].coordinate, { x: 100, y: 0 })],
    [
      'location on a floor of its map',
      (ix) => {
        const t = ix.tasks.find((x: J) => x.locations.some((l: J) => l.mapId === 'customs'));
        t.locations.find((l: J) => l.mapId === 'customs').coordinate.floorId = 'Ground_Level';
      },
    ],
    [
      'sniper without status when the version is absent',
      (ix) => {
        delete ix.spawnClassificationVersion;
        delete sniper(ix).evidenceStatus;
      },
    ],
    [
      'sniper without status at version 1',
      (ix) => {
        ix.spawnClassificationVersion = 1;
        delete sniper(ix).evidenceStatus;
      },
    ],
    [
      'reference host with a port',
      (ix) => (ix.tasks[0].references.wikiEnUrl = 'https://en.wiki.halvane.example:8443/task/x'),
    ],
    [
      'reference host in upper case',
      (ix) => (ix.tasks[0].references.merrowdexUrl = 'https://MERROWDEX.halvane.example/task/x'),
    ],
    ['an unavailable transit without coordinate', (ix) => ix.unavailableTransits.push(unavailableTransit(ix))],
    [
      'unavailable spawn counts for one pair per mode',
      (ix) =>
        (ix.unavailableSpawnCounts = [
          { mapId: 'woods', mode: 'pve', count: 100000 },
          { mapId: 'woods', mode: 'pvp', count: 1 },
        ]),
    ],
    ['revision not matching the pair', (ix) => (ix.revision = 'anything')],
    ['defaultLayerId not among the layers', (ix) => (manifest(ix, 'customs').source.asset.defaultLayerId = 'Roof')],
  ];

  it.each(valid)('accepts: %s', (_name, change) => {
    expect(isValidDataIndex(mutated(change))).toBe(true);
  });

  it('allows unknown floors and no tasks only while unavailable', () => {
    const reduce = (ix: J) => {
      ix.tasks = [];
      ix.spawnPoints = [];
      ix.extractPoints = [];
      ix.transitPoints = [];
      const m = manifest(ix, 'woods');
      Object.assign(m, { floorDataStatus: 'unknown', sourceFloorCount: null, floors: [], source: null });
    };
    expect(
      isValidDataIndex(
        mutated((ix) => {
          reduce(ix);
          ix.status = 'unavailable';
        }),
      ),
    ).toBe(true);
    expect(isValidDataIndex(mutated(reduce))).toBe(false);
  });

  it('a point on a map without a manifest entry fails even with evidence', () => {
    const ix = mutated((x) => (byMap(x.extractPoints, 'customs').mapId = 'icebreaker'));
    expect(isValidDataIndex(ix)).toBe(false);
  });

  // 200 validations of a whole index: sized for a loaded two-core machine.
  it('returns a boolean and never throws on arbitrary JSON', () => {
    let seed = 12345;
    const rand = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const leaves = [null, true, false, 0, -1, 1e308, '', 'x', 'available', 'transit:', []];
    const randomValue = (depth: number): unknown => {
      const r = rand();
      if (depth > 3 || r < 0.4) return leaves[Math.floor(rand() * leaves.length)];
      if (r < 0.7) return Array.from({ length: Math.floor(rand() * 4) }, () => randomValue(depth + 1));
      const keys = ['status', 'mapManifests', 'tasks', 'revision', 'coordinate', 'x', 'source', 'floors', 'modes'];
      return Object.fromEntries(keys.filter(() => rand() < 0.4).map((k) => [k, randomValue(depth + 1)]));
    };
    for (let i = 0; i < 400; i += 1) expect(typeof isValidDataIndex(randomValue(0))).toBe('boolean');
    // Random damage deep inside a real index: each must still answer a boolean.
    const paths = ['mapManifests', 'tasks', 'spawnPoints', 'extractPoints', 'transitPoints'];
    for (let i = 0; i < 200; i += 1) {
      // Only the damaged record is copied; the rest of the index is shared.
      const path = paths[i % paths.length];
      const list = [...(packagedIndex as J)[path]];
      const at = Math.floor(rand() * list.length);
      const item = structuredClone(list[at]);
      const keys = Object.keys(item);
      item[keys[Math.floor(rand() * keys.length)]] = randomValue(2);
      list[at] = item;
      const ix = { ...packagedIndex, [path]: list };
      expect(typeof isValidDataIndex(ix)).toBe('boolean');
    }
    const hostile = new Proxy(
      {},
      {
        get: () => {
          throw new Error('boom');
        },
      },
    );
    expect(isValidDataIndex(hostile)).toBe(false);
    for (const v of [undefined, null, 0, '{}', [], [packagedIndex]]) expect(isValidDataIndex(v)).toBe(false);
  }, 60_000);
});
