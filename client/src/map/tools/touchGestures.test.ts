import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MapTool } from '../mapTypes';
import { FakeFrames, pointer } from '../../test/gestures';
import { attachTouchGestures, type TouchGestureHandlers } from './touchGestures';

let element: HTMLDivElement;
let frames: FakeFrames;
let tool: MapTool | null;
let clock: number;
let detach: () => void;
let handlers: { [K in keyof TouchGestureHandlers]: ReturnType<typeof vi.fn> };
let pinch: ReturnType<typeof vi.fn>;

beforeEach(() => {
  element = document.createElement('div');
  document.body.append(element);
  frames = new FakeFrames();
  tool = null;
  clock = 1000;
  pinch = vi.fn();
  handlers = {
    armedTool: vi.fn(() => tool),
    setMoving: vi.fn(),
    panBy: vi.fn(),
    beginPinch: vi.fn(() => pinch),
    tap: vi.fn(),
    startDrawing: vi.fn(),
    moveDrawing: vi.fn(),
    finishDrawing: vi.fn(),
    cancelDrawing: vi.fn(),
  };
  detach = attachTouchGestures(element, handlers as unknown as TouchGestureHandlers, { frames, now: () => clock });
});

afterEach(() => {
  detach();
  element.remove();
});

const down = (x: number, y: number, id = 1) => element.dispatchEvent(pointer('pointerdown', { pointerId: id, x, y }));
const move = (x: number, y: number, id = 1) => {
  element.dispatchEvent(pointer('pointermove', { pointerId: id, x, y }));
  frames.flush();
};
const up = (x: number, y: number, id = 1) => element.dispatchEvent(pointer('pointerup', { pointerId: id, x, y }));

describe('touch gestures', () => {
  it.each([
    ['stays inside the dead zone', 5, 0, true],
    ['moves 6 px', 6, 0, false],
  ])('a finger that %s is a tap or a pan', (_name, dx, dy, isTap) => {
    tool = 'caution';
    down(100, 100);
    move(100 + dx, 100 + dy);
    up(100 + dx, 100 + dy);
    if (isTap) {
      expect(handlers.tap).toHaveBeenCalledWith({ x: 100, y: 100 }, null);
      expect(handlers.panBy).not.toHaveBeenCalled();
    } else {
      expect(handlers.tap).not.toHaveBeenCalled();
      expect(handlers.panBy).toHaveBeenCalledWith(dx, dy);
    }
  });

  it('pans by the movement since the last frame, once per frame', () => {
    down(0, 0);
    element.dispatchEvent(pointer('pointermove', { x: 10, y: 0 }));
    element.dispatchEvent(pointer('pointermove', { x: 20, y: 5 }));
    expect(frames.pending.size).toBe(1);
    frames.flush();
    move(25, 5);
    expect(handlers.panBy.mock.calls).toEqual([
      [20, 5],
      [5, 0],
    ]);
  });

  it('a pen stroke finishes on release, but a second finger cancels it and starts a pinch', () => {
    tool = 'pen';
    down(10, 10);
    move(30, 10);
    up(30, 10);
    expect(handlers.finishDrawing).toHaveBeenCalledTimes(1);

    down(10, 10);
    move(30, 10);
    down(130, 10, 2);
    expect(handlers.cancelDrawing).toHaveBeenCalled();
    expect(handlers.beginPinch).toHaveBeenCalledWith({ x: 80, y: 10 });
    move(230, 10, 2);
    expect(pinch).toHaveBeenLastCalledWith({ x: 130, y: 10 }, 2);
    up(230, 10, 2);
    up(30, 10);
    expect(handlers.finishDrawing).toHaveBeenCalledTimes(1);
    expect(handlers.tap).not.toHaveBeenCalled();
  });

  it('a third finger ends the gesture until every finger has lifted', () => {
    down(0, 0, 1);
    down(100, 0, 2);
    down(50, 50, 3);
    move(200, 0, 2);
    up(50, 50, 3);
    move(300, 0, 2);
    expect(pinch).not.toHaveBeenCalled();
    up(300, 0, 2);
    up(0, 0, 1);
    expect(handlers.tap).not.toHaveBeenCalled();
    // a new gesture works again
    down(10, 10);
    up(10, 10);
    expect(handlers.tap).toHaveBeenCalledTimes(1);
  });

  it('a tool change in the middle ends the gesture without a result', () => {
    tool = 'pen';
    down(0, 0);
    move(20, 0);
    tool = null;
    move(40, 0);
    up(40, 0);
    expect(handlers.cancelDrawing).toHaveBeenCalled();
    expect(handlers.finishDrawing).not.toHaveBeenCalled();
    expect(handlers.tap).not.toHaveBeenCalled();
  });

  it('a tap on an interactive map object passes it as the target', () => {
    const marker = document.createElement('div');
    marker.className = 'leaflet-marker-icon leaflet-interactive';
    const inner = document.createElement('span');
    marker.append(inner);
    element.append(marker);
    inner.dispatchEvent(pointer('pointerdown', { x: 5, y: 5 }));
    element.dispatchEvent(pointer('pointerup', { x: 5, y: 5 }));
    expect(handlers.tap).toHaveBeenCalledWith({ x: 5, y: 5 }, marker);
  });

  it('leaves mouse pointers alone and resets on blur', () => {
    element.dispatchEvent(pointer('pointerdown', { pointerType: 'mouse', x: 1, y: 1 }));
    element.dispatchEvent(pointer('pointerup', { pointerType: 'mouse', x: 1, y: 1 }));
    expect(handlers.tap).not.toHaveBeenCalled();
    tool = 'pen';
    down(0, 0);
    window.dispatchEvent(new Event('blur'));
    expect(handlers.cancelDrawing).toHaveBeenCalled();
    up(0, 0);
    expect(handlers.tap).not.toHaveBeenCalled();
  });

  it('handled events are cancelled and do not reach listeners below the map element', () => {
    const inner = document.createElement('div');
    element.append(inner);
    const below = vi.fn();
    inner.addEventListener('pointerdown', below);
    const event = pointer('pointerdown', { x: 0, y: 0 });
    inner.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(below).not.toHaveBeenCalled();
  });
});
