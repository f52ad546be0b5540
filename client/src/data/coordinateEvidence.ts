import evidenceJson from './packaged/coordinate-evidence.json' with { type: 'json' };
import type { CoordinateEvidence } from './types';

/** The packaged evidence records: the only points allowed outside the map box. */
export const coordinateEvidenceRecords: readonly CoordinateEvidence[] = (
  evidenceJson as unknown as { records: CoordinateEvidence[] }
).records;
