import { describe, expect, it } from 'vitest';
import { NO_CLEARANCE, toolbarClearance } from './toolbarClearance';

// A 740 x 752 layout under the 48 px header, and a 440 px bar centred 12 px above its bottom.
const layout = { left: 0, right: 740, top: 48, bottom: 800 };
const bar = (left: number, width: number) => ({ left, right: left + width, top: 800 - 12 - 50, bottom: 800 - 12 });

describe('toolbarClearance', () => {
  it.each([
    ['both panels under a wide bar', bar(150, 440), 300, 360, { left: 70, right: 70 }],
    ['only the left panel reached', bar(150, 440), 300, 0, { left: 70, right: 0 }],
    ['closed panels', bar(150, 440), 0, 0, NO_CLEARANCE],
    ['a bar between the panels', bar(310, 60), 300, 360, NO_CLEARANCE],
    ['a bar ending exactly at the right panel', bar(310, 70), 300, 360, NO_CLEARANCE],
    ['a hidden bar', { left: 0, right: 0, top: 0, bottom: 0 }, 300, 360, NO_CLEARANCE],
  ])('%s', (_name, shown, left, right, expected) => {
    expect(toolbarClearance(shown, layout, left, right)).toEqual(expected);
  });
});
