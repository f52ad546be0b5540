// Pure label clustering: a left-to-right sweep over screen boxes that unites
// overlapping ones with union-find. Keys order everything, compared with the
// platform's locale-aware comparison in its default settings.

export interface ScreenPoint {
  readonly x: number;
  readonly y: number;
}

export interface ScreenRect {
  readonly left: number;
  readonly top: number;
  readonly right: number;
  readonly bottom: number;
}

export interface ClusterItem {
  readonly key: string;
  readonly anchor: ScreenPoint;
  readonly rect: ScreenRect;
}

export interface TaskClusterItem extends ClusterItem {
  readonly taskId: string;
}

export interface LabelCluster<T extends ClusterItem> {
  readonly members: readonly T[];
  readonly representative: T;
}

// Same order as String.prototype.localeCompare with default settings, at a fraction of the cost.
const collator = new Intl.Collator();
export const compareKeys = (a: string, b: string): number => collator.compare(a, b);

export function rectsOverlap(a: ScreenRect, b: ScreenRect, gap: number): boolean {
  return !(a.right + gap < b.left || b.right + gap < a.left || a.bottom + gap < b.top || b.bottom + gap < a.top);
}

function normalGap(gap: number): number {
  return Number.isFinite(gap) ? Math.max(0, gap) : 2;
}

class UnionFind {
  private readonly parent: number[];
  private readonly rank: number[];

  constructor(size: number) {
    this.parent = Array.from({ length: size }, (_, i) => i);
    this.rank = new Array<number>(size).fill(0);
  }

  find(i: number): number {
    let node = i;
    while (this.parent[node] !== node) {
      // Path halving: point each visited node at its grandparent.
      this.parent[node] = this.parent[this.parent[node]];
      node = this.parent[node];
    }
    return node;
  }

  union(a: number, b: number): void {
    const ra = this.find(a);
    const rb = this.find(b);
    if (ra === rb) return;
    if (this.rank[ra] < this.rank[rb]) this.parent[ra] = rb;
    else if (this.rank[ra] > this.rank[rb]) this.parent[rb] = ra;
    else {
      this.parent[rb] = ra;
      this.rank[ra] += 1;
    }
  }
}

function nearestToCentroid<T extends ClusterItem>(members: readonly T[]): T {
  let cx = 0;
  let cy = 0;
  for (const m of members) {
    cx += m.anchor.x;
    cy += m.anchor.y;
  }
  cx /= members.length;
  cy /= members.length;
  let best = members[0];
  let bestDistance = Number.POSITIVE_INFINITY;
  // Members are in key order, so a strict comparison keeps the smaller key on ties.
  for (const m of members) {
    const dx = m.anchor.x - cx;
    const dy = m.anchor.y - cy;
    const distance = dx * dx + dy * dy;
    if (distance < bestDistance) {
      best = m;
      bestDistance = distance;
    }
  }
  return best;
}

export function clusterLabels<T extends ClusterItem>(items: readonly T[], gap = 2): LabelCluster<T>[] {
  if (items.length === 0) return [];
  const g = normalGap(gap);
  const n = items.length;
  const sets = new UnionFind(n);
  // Flat coordinate arrays keep the inner loop on plain numbers.
  const left = new Float64Array(n);
  const top = new Float64Array(n);
  const right = new Float64Array(n);
  const bottom = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const r = items[i].rect;
    left[i] = r.left;
    top[i] = r.top;
    right[i] = r.right;
    bottom[i] = r.bottom;
  }
  const order = Array.from({ length: n }, (_, i) => i);
  order.sort((i, j) => left[i] - left[j] || compareKeys(items[i].key, items[j].key));

  // Boxes that can still reach later ones, compacted in place as the sweep moves right.
  const active = new Int32Array(n);
  let activeCount = 0;
  for (const i of order) {
    const l = left[i];
    const t = top[i];
    const r = right[i];
    const b = bottom[i];
    let kept = 0;
    for (let k = 0; k < activeCount; k++) {
      const j = active[k];
      if (right[j] + g < l) continue;
      active[kept++] = j;
      // rectsOverlap on the flat arrays.
      if (!(r + g < left[j] || b + g < top[j] || bottom[j] + g < t)) sets.union(j, i);
    }
    activeCount = kept;
    active[activeCount++] = i;
  }

  const byRoot = new Map<number, T[]>();
  items.forEach((item, i) => {
    const root = sets.find(i);
    const group = byRoot.get(root);
    if (group) group.push(item);
    else byRoot.set(root, [item]);
  });

  const clusters: LabelCluster<T>[] = [];
  for (const members of byRoot.values()) {
    members.sort((a, b) => compareKeys(a.key, b.key));
    clusters.push({ members, representative: nearestToCentroid(members) });
  }
  clusters.sort((a, b) => compareKeys(a.representative.key, b.representative.key));
  return clusters;
}

/** Markers of one task cluster only with each other. */
export function clusterTaskLabels<T extends TaskClusterItem>(items: readonly T[], gap = 2): LabelCluster<T>[] {
  const byTask = new Map<string, T[]>();
  for (const item of items) {
    const group = byTask.get(item.taskId);
    if (group) group.push(item);
    else byTask.set(item.taskId, [item]);
  }
  const clusters: LabelCluster<T>[] = [];
  for (const group of byTask.values()) clusters.push(...clusterLabels(group, gap));
  clusters.sort((a, b) => compareKeys(a.representative.key, b.representative.key));
  return clusters;
}

export function pickRepresentative<T extends ClusterItem>(cluster: LabelCluster<T>, score: (item: T) => number): T {
  let choice = cluster.representative;
  let choiceScore = score(choice);
  for (const member of cluster.members) {
    const s = score(member);
    if (s > choiceScore || (s === choiceScore && s > 0 && compareKeys(member.key, choice.key) < 0)) {
      choice = member;
      choiceScore = s;
    }
  }
  return choice;
}

/** The vector from one anchor to another, no longer than the limit. */
export function clampShift(from: ScreenPoint, to: ScreenPoint, limit = 22): ScreenPoint {
  const max = Number.isFinite(limit) ? Math.max(0, limit) : 22;
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  const length = Math.hypot(dx, dy);
  if (length === 0 || length <= max) return { x: dx, y: dy };
  const scale = max / length;
  return { x: dx * scale, y: dy * scale };
}
