import { describe, expect, test } from 'vitest';
import { CASING, drawStrokeShapes, screenPoints, type StrokeView } from './strokeRaster';

// lat, lng onto x = lng * 10, y = 100 - lat * 10.
const view: StrokeView = { width: 200, height: 100, ratio: 2, m: [0, 0, 10, 100, -10, 0] };
const flat = (pairs: number[][]) => new Float64Array(pairs.flat());

function recorder() {
  const calls: string[] = [];
  const state = { globalAlpha: 1, lineWidth: 1, strokeStyle: '', lineCap: '', lineJoin: '' };
  const ctx = {
    ...state,
    setTransform: (...a: number[]) => calls.push(`transform ${a.join(',')}`),
    clearRect: (...a: number[]) => calls.push(`clear ${a.join(',')}`),
    beginPath: () => calls.push('begin'),
    moveTo: (x: number, y: number) => calls.push(`move ${x},${y}`),
    lineTo: (x: number, y: number) => calls.push(`line ${x},${y}`),
    stroke() {
      calls.push(`stroke ${this.strokeStyle} ${this.lineWidth} ${this.globalAlpha} ${this.lineCap}/${this.lineJoin}`);
    },
  };
  return { ctx: ctx as unknown as CanvasRenderingContext2D, calls };
}

describe('screenPoints', () => {
  test.each([
    [
      'maps every point apart by a pixel or more',
      [
        [0, 0],
        [0, 0.1],
        [0.1, 0.1],
      ],
      [0, 100, 1, 100, 1, 99],
    ],
    [
      'drops points within half a pixel of the last kept one',
      [
        [0, 0],
        [0, 0.01],
        [0, 0.02],
        [0, 0.1],
      ],
      [0, 100, 1, 100],
    ],
    [
      'keeps the last point in place of a kept one too close to it',
      [
        [0, 0],
        [0, 0.1],
        [0, 0.13],
      ],
      [0, 100, 1.3, 100],
    ],
    [
      'keeps a two-point line whose ends coincide',
      [
        [0, 0],
        [0, 0],
      ],
      [0, 100, 0, 100],
    ],
  ])('%s', (_name, pairs, expected) => {
    expect([...screenPoints(flat(pairs), view.m)].map((v) => Math.round(v * 1000) / 1000)).toEqual(expected);
  });
});

describe('drawStrokeShapes', () => {
  test('clears the whole buffer, then draws each casing just before its own line', () => {
    const { ctx, calls } = recorder();
    drawStrokeShapes(
      ctx,
      [
        {
          color: '#ff0000',
          latLngs: flat([
            [5, 1],
            [5, 2],
          ]),
        },
        {
          color: '#00ff00',
          latLngs: flat([
            [6, 1],
            [6, 2],
            [7, 2],
          ]),
        },
      ],
      view,
    );
    expect(calls[0]).toBe('transform 1,0,0,1,0,0');
    expect(calls[1]).toBe('clear 0,0,400,200');
    expect(calls[2]).toBe('transform 2,0,0,2,0,0');
    expect(calls.filter((c) => c.startsWith('stroke'))).toEqual([
      `stroke ${CASING.color} 5 0.64 round/round`,
      'stroke #ff0000 3.25 0.96 round/round',
      `stroke ${CASING.color} 5 0.64 round/round`,
      'stroke #00ff00 3.25 0.96 round/round',
    ]);
    expect(calls.slice(3, 6)).toEqual(['begin', 'move 10,50', 'line 20,50']);
  });

  test('skips lines wholly off the canvas and lines of a single point', () => {
    const { ctx, calls } = recorder();
    drawStrokeShapes(
      ctx,
      [
        {
          color: '#ff0000',
          latLngs: flat([
            [5, 100],
            [5, 101],
          ]),
        },
        { color: '#00ff00', latLngs: flat([[5, 1]]) },
        // Crosses the canvas with both ends outside: drawn.
        {
          color: '#0000ff',
          latLngs: flat([
            [5, -50],
            [5, 50],
          ]),
        },
      ],
      view,
    );
    expect(calls.filter((c) => c.startsWith('stroke ') && !c.includes(CASING.color))).toEqual([
      'stroke #0000ff 3.25 0.96 round/round',
    ]);
  });
});
