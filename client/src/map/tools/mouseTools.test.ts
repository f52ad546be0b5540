import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MapTool } from '../mapTypes';
import { DrawingSession, type DrawingHost } from './drawingSession';
import { FakeFrames, pointer } from '../../test/gestures';
import { attachMouseTools, type MouseHost, type MouseTools } from './mouseTools';

let element: HTMLDivElement;
let frames: FakeFrames;
let tool: MapTool | null;
let host: { [K in keyof MouseHost]: ReturnType<typeof vi.fn> };
let drawingHost: {
  showStroke: ReturnType<typeof vi.fn>;
  showRange: ReturnType<typeof vi.fn>;
  createStroke: ReturnType<typeof vi.fn>;
  rangeDelete: ReturnType<typeof vi.fn>;
};
let tools: MouseTools;

beforeEach(() => {
  element = document.createElement('div');
  document.body.append(element);
  frames = new FakeFrames();
  tool = null;
  host = {
    armedTool: vi.fn(() => tool),
    // the box is 0..100; points outside are clamped as the real host does
    pointAt: vi.fn((x: number, y: number) => ({
      x: Math.min(100, Math.max(0, x)),
      y: Math.min(100, Math.max(0, y)),
      z: 0,
    })),
    panBy: vi.fn(),
    fit: vi.fn(),
    setMoving: vi.fn(),
    createPin: vi.fn(),
  };
  drawingHost = { showStroke: vi.fn(), showRange: vi.fn(), createStroke: vi.fn(), rangeDelete: vi.fn() };
  tools = attachMouseTools(
    element,
    host as unknown as MouseHost,
    new DrawingSession(drawingHost as unknown as DrawingHost),
    frames,
  );
});

afterEach(() => {
  tools.detach();
  element.remove();
});

const press = (x: number, y: number, button = 0) =>
  element.dispatchEvent(pointer('pointerdown', { pointerType: 'mouse', x, y, button }));
const move = (x: number, y: number, target: EventTarget = element) =>
  target.dispatchEvent(pointer('pointermove', { pointerType: 'mouse', x, y }));
const release = (x: number, y: number, target: EventTarget = document.body) =>
  target.dispatchEvent(pointer('pointerup', { pointerType: 'mouse', x, y }));

describe('mouse tools', () => {
  it('places a pin on press with a pin tool, and does nothing without a tool or with delete', () => {
    tool = 'enemy';
    press(10, 20);
    expect(host.createPin).toHaveBeenCalledWith({ x: 10, y: 20, z: 0 }, 'enemy');
    for (const other of [null, 'delete'] as const) {
      tool = other;
      press(30, 30);
      move(40, 40);
      release(40, 40);
    }
    expect(host.createPin).toHaveBeenCalledTimes(1);
    expect(host.panBy).not.toHaveBeenCalled();
  });

  it.each([
    ['a click without movement', [], 0],
    ['a drag with equal points', [[10, 10]], 1],
    [
      'a drag that moved',
      [
        [20, 10],
        [30, 12],
      ],
      1,
    ],
  ])('pen: %s', (_name, moves, strokes) => {
    tool = 'pen';
    press(10, 10);
    for (const [x, y] of moves as [number, number][]) move(x, y);
    release(0, 0);
    expect(drawingHost.createStroke).toHaveBeenCalledTimes(strokes);
    expect(drawingHost.showStroke).toHaveBeenLastCalledWith(null);
  });

  it('range delete follows the pointer outside the map, clamped, and skips equal corners', () => {
    tool = 'range-delete';
    press(50, 50);
    move(150, -20, document.body);
    release(150, -20);
    expect(drawingHost.rangeDelete).toHaveBeenCalledWith({ x: 50, y: 50, z: 0 }, { x: 100, y: 0, z: 0 });
    press(50, 50);
    release(50, 50);
    expect(drawingHost.rangeDelete).toHaveBeenCalledTimes(1);
  });

  it('Escape cancels a running drag and reports nothing', () => {
    tool = 'pen';
    press(10, 10);
    move(20, 20);
    const escape = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
    window.dispatchEvent(escape);
    expect(escape.defaultPrevented).toBe(true);
    release(30, 30);
    expect(drawingHost.createStroke).not.toHaveBeenCalled();
  });

  it('right-drag pans with any tool, batched per frame, and never draws', () => {
    tool = 'pen';
    press(100, 100, 2);
    move(110, 100);
    move(125, 90);
    expect(host.panBy).not.toHaveBeenCalled();
    frames.flush();
    expect(host.panBy).toHaveBeenCalledWith(-25, 10);
    move(130, 90);
    release(130, 90);
    expect(host.panBy).toHaveBeenLastCalledWith(-5, -0);
    expect(host.setMoving.mock.calls).toEqual([[true], [false]]);
    expect(drawingHost.showStroke).not.toHaveBeenCalled();
  });

  it('middle press fits, except during a drag', () => {
    press(0, 0, 1);
    expect(host.fit).toHaveBeenCalledTimes(1);
    tool = 'range-delete';
    press(10, 10);
    press(10, 10, 1);
    expect(host.fit).toHaveBeenCalledTimes(1);
  });

  it('lost capture and a tool change end a drag without a result', () => {
    tool = 'pen';
    press(10, 10);
    move(20, 20);
    element.dispatchEvent(pointer('lostpointercapture', { pointerType: 'mouse' }));
    release(30, 30);
    press(10, 10);
    move(20, 20);
    tools.cancel();
    release(30, 30);
    expect(drawingHost.createStroke).not.toHaveBeenCalled();
  });

  it('suppresses the context menu on the map', () => {
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    element.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
  });
});
