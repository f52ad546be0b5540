import { describe, expect, it, vi } from 'vitest';
import { maxZoomForLayer, minZoomForFit, routeMarkerClick } from './mapInteraction';
import type { MapTool } from './mapTypes';
import type { MarkerTarget } from './markerElements';

function route(target: MarkerTarget, ctrl: boolean, tool: MapTool | null) {
  const calls: string[] = [];
  const record = (name: string) => vi.fn((...args: unknown[]) => calls.push(`${name}(${args.join(',')})`));
  routeMarkerClick(target, ctrl, tool, {
    onSelect: record('select'),
    onDeletePin: record('delete'),
    onReferencePin: record('referencePin'),
    onSelectTask: record('selectTask'),
    onReferenceTask: record('referenceTask'),
    onSelectSpawn: record('spawn'),
    onSelectTransit: record('transit'),
    onSelectExtract: record('extract'),
    onSelectSelfPosition: record('self'),
  });
  return calls;
}

const pin: MarkerTarget = { type: 'pin', id: 'p' };
const task: MarkerTarget = { type: 'task', id: 't', markerId: 't:m' };

describe('marker clicks', () => {
  it.each<[string, boolean, MapTool | null, string[]]>([
    ['plain click', false, null, ['select(p)']],
    ['click with a pin tool', false, 'caution', ['select(p)']],
    ['click with the pen', false, 'pen', ['select(p)']],
    ['click with delete', false, 'delete', ['delete(p)']],
    ['click with range delete', false, 'range-delete', []],
    ['Ctrl click', true, 'move', ['referencePin(p)']],
    ['Ctrl click with delete', true, 'delete', ['delete(p)']],
    ['Ctrl click with range delete', true, 'range-delete', []],
  ])('a pin: %s', (_name, ctrl, tool, expected) => {
    expect(route(pin, ctrl, tool)).toEqual(expected);
  });

  it.each<[boolean, MapTool | null, string[]]>([
    [false, 'delete', ['selectTask(t,t:m)']],
    [true, 'delete', ['referenceTask(t)']],
    [true, 'range-delete', ['referenceTask(t)']],
  ])('a task marker (Ctrl %s, tool %s)', (ctrl, tool, expected) => {
    expect(route(task, ctrl, tool)).toEqual(expected);
  });

  it('sends derived markers and positions to their own callbacks', () => {
    expect(route({ type: 'spawn', id: 's' }, true, 'delete')).toEqual(['spawn(s)']);
    expect(route({ type: 'transit', id: 'x' }, false, null)).toEqual(['transit(x)']);
    expect(route({ type: 'extract', id: 'e' }, false, null)).toEqual(['extract(e)']);
    expect(route({ type: 'self-position', id: 'local' }, false, null)).toEqual(['self(local)']);
  });
});

describe('zoom limits', () => {
  it.each([
    [null, 8],
    [6, 8],
    [7, 9],
  ])('a layer maximum of %s allows zoom %d', (layerMax, expected) => {
    expect(maxZoomForLayer(layerMax)).toBe(expected);
  });

  it.each([
    [0.7, -0.3],
    [-0.4, -1.4],
    [-3.1, -2],
  ])('fitting at zoom %d allows zooming out to %d', (fit, expected) => {
    expect(minZoomForFit(fit)).toBeCloseTo(expected, 9);
  });
});
