// The packaged index of the client, assembled from the packaged dataset files, so
// the stand-in can run on its own (the client's tests check that both agree).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

const read = (dir, name) => JSON.parse(readFileSync(join(dir, name), 'utf8'));
const short = (digest) => digest.replace(/^sha256:/, '').slice(0, 8);
const xyz = (c) => ({ x: c.x, y: c.y, z: c.z });
const has = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

export function packagedIndexFromFiles(dir) {
  const mapSource = read(dir, 'map-source.json');
  const spawns = read(dir, 'spawns.json');
  const extracts = read(dir, 'extracts.json');
  const transits = read(dir, 'transits.json');
  const catalog = read(dir, 'task-catalog.json');
  const refs = read(dir, 'task-references.json');
  const mapDataRevision = `private-alpha-v0.1.0-${short(mapSource.sourceSha256)}-art-${short(mapSource.svgMapNormalizedDigest)}-spawn-${short(spawns.normalizedDigest)}-extract-${short(extracts.normalizedDigest)}-transit-${short(transits.normalizedDigest)}`;
  const taskDataRevision = `v0.9.3-task-catalog-${short(catalog.normalizedDigest)}-refs-${short(refs.normalizedDigest)}`;
  const refById = new Map(refs.references.map((r) => [r.taskId, r]));
  return {
    revision: `${mapDataRevision}/${taskDataRevision}`,
    mapDataRevision,
    taskDataRevision,
    status: 'available',
    mapManifests: mapSource.maps,
    tasks: catalog.tasks.map((row) => {
      const ref = refById.get(row.taskId);
      if (ref === undefined) throw new Error(`Missing verified Task references for ${row.taskId}`);
      return {
        taskId: row.taskId,
        displayName: row.displayName,
        references: { wikiJaUrl: ref.wikiJaUrl, merrowdexUrl: ref.merrowdexUrl, wikiEnUrl: ref.wikiEnUrl },
        modes: row.modes,
        trader: row.trader,
        ...(typeof row.level === 'number' ? { level: row.level } : {}),
        locations: row.locations.map((l) => ({ locationId: l.locationId, mapId: l.mapId, coordinate: xyz(l.coordinate), objectiveLabel: l.objectiveLabel, modes: l.modes })),
      };
    }),
    spawnPoints: spawns.spawnPoints.map((row) => ({
      spawnId: row.spawnId,
      mapId: row.mapId,
      category: row.category,
      ...(has(row, 'evidenceStatus') ? { evidenceStatus: row.evidenceStatus } : {}),
      coordinate: xyz(row.coordinate),
      label: row.label,
      modes: row.modes,
    })),
    spawnClassificationVersion: spawns.classificationVersion,
    unavailableSpawnCounts: spawns.unavailableSpawnCounts,
    extractPoints: extracts.extractPoints.map((row) => ({
      extractId: row.extractId,
      mapId: row.mapId,
      category: row.category,
      coordinate: xyz(row.coordinate),
      ...(has(row, 'coordinateEvidence') ? { coordinateEvidence: row.coordinateEvidence } : {}),
      displayName: row.displayName,
      condition: row.condition ?? null,
      references: { wikiJaUrl: row.references.wikiJaUrl, wikiEnUrl: row.references.wikiEnUrl },
      modes: row.modes,
    })),
    transitPoints: transits.transitPoints,
    unavailableTransits: transits.unavailableTransits.map((row) => ({ ...row, reason: 'outside-reviewed-map-extent' })),
  };
}
