// Semantic versions as release manifests write them. Core numbers are bigints, so a
// version past any machine integer still orders correctly.

export interface SemVer {
  readonly core: readonly [major: bigint, minor: bigint, patch: bigint];
  readonly pre: readonly string[];
}

const numeric = '0|[1-9][0-9]*';
const identifiers = '[0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*';
const pattern = new RegExp(
  `^(${numeric})\\.(${numeric})\\.(${numeric})(?:-(${identifiers}))?(?:\\+(${identifiers}))?$`,
);
const allDigits = /^[0-9]+$/;

export function parseSemver(text: string): SemVer | null {
  if (text.length > 128) return null;
  const match = pattern.exec(text);
  if (match === null) return null;
  const pre = match[4] === undefined ? [] : match[4].split('.');
  if (pre.some((id) => id.length > 1 && id.startsWith('0') && allDigits.test(id))) return null;
  return { core: [BigInt(match[1]), BigInt(match[2]), BigInt(match[3])], pre };
}

function compareIdentifier(a: string, b: string): number {
  const aNumeric = allDigits.test(a);
  const bNumeric = allDigits.test(b);
  if (aNumeric && bNumeric) {
    const x = BigInt(a);
    const y = BigInt(b);
    return x === y ? 0 : x > y ? 1 : -1;
  }
  if (aNumeric !== bNumeric) return aNumeric ? -1 : 1;
  return a === b ? 0 : a > b ? 1 : -1;
}

/** 1 when a orders after b, -1 before, 0 equal; throws "Invalid semantic version". */
export function compareSemver(a: string, b: string): -1 | 0 | 1 {
  const x = parseSemver(a);
  const y = parseSemver(b);
  if (x === null || y === null) throw new Error('Invalid semantic version');
  for (let i = 0; i < 3; i += 1) {
    if (x.core[i] !== y.core[i]) return x.core[i] > y.core[i] ? 1 : -1;
  }
  if (x.pre.length === 0 || y.pre.length === 0) {
    if (x.pre.length === y.pre.length) return 0;
    return x.pre.length === 0 ? 1 : -1;
  }
  const length = Math.max(x.pre.length, y.pre.length);
  for (let i = 0; i < length; i += 1) {
    const p = x.pre[i];
    const q = y.pre[i];
    if (p === undefined) return -1;
    if (q === undefined) return 1;
    const order = compareIdentifier(p, q);
    if (order !== 0) return order > 0 ? 1 : -1;
  }
  return 0;
}
