import { describe, expect, it } from 'vitest';
import { placeParticipantMenu } from './participantMenuPlacement';

const viewport = { width: 1000, height: 800 };
const menu = { width: 200, height: 150 };
const anchor = { left: 300, top: 100, right: 330, bottom: 124 };

describe('participant menu placement', () => {
  it.each([
    ['under the anchor, right-aligned', anchor, undefined, { left: 130, top: 128 }],
    ['at the pointer', anchor, { x: 400, y: 300 }, { left: 400, top: 300 }],
    ['above a pointer at the bottom edge', anchor, { x: 400, y: 790 }, { left: 400, top: 636 }],
    ['pulled left near the right edge', anchor, { x: 950, y: 300 }, { left: 792, top: 300 }],
    [
      'above an anchor near the bottom',
      { left: 300, top: 700, right: 330, bottom: 724 },
      undefined,
      { left: 130, top: 546 },
    ],
    ['never past the left margin', { left: 0, top: 100, right: 20, bottom: 124 }, undefined, { left: 8, top: 128 }],
  ] as const)('%s', (_name, rect, point, expected) => {
    expect(placeParticipantMenu(rect, menu, viewport, point)).toEqual(expected);
  });

  it('a menu taller than the room above and below sticks to the top margin', () => {
    expect(placeParticipantMenu(anchor, { width: 200, height: 900 }, viewport).top).toBe(8);
  });
});
