// Which floor groups of a map's artwork show: kept apart from sanitising so start-up can use it alone.
const FAINT_DEFAULT_FLOOR_OPACITY = '0.22';

/** Shows the floor's groups, the default floor faintly under another floor, and hides the rest. */
export function applyFloorGroups(
  root: Element,
  floorId: string,
  defaultFloorId: string,
): { ok: true } | { ok: false; error: string } {
  let hasFloor = false;
  let hasDefault = false;
  for (const group of Array.from(root.children)) {
    if (group.localName !== 'g' || !group.id) continue;
    if (group.id === floorId) hasFloor = true;
    if (group.id === defaultFloorId) hasDefault = true;
    const keepWith = group.getAttribute('data-keep-with-group');
    const style = (group as SVGElement).style;
    if (group.id === floorId || keepWith === floorId) {
      style.removeProperty('display');
      style.removeProperty('opacity');
    } else if (floorId !== defaultFloorId && (group.id === defaultFloorId || keepWith === defaultFloorId)) {
      style.removeProperty('display');
      style.setProperty('opacity', FAINT_DEFAULT_FLOOR_OPACITY);
    } else {
      style.setProperty('display', 'none');
    }
  }
  return hasFloor && hasDefault ? { ok: true } : { ok: false, error: 'Verified Map floor layer is missing' };
}
