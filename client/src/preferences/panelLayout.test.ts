import { describe, expect, it } from 'vitest';
import { MemoryStorage, ThrowingStorage } from '../test/memoryStorage';
import {
  clampPanelWidth,
  defaultPanelLayout,
  fitPanelLayout,
  loadPanelLayout,
  panelLayoutStorageKey,
  panelsThatFit,
  savePanelLayout,
  togglePanel,
  type PanelLayout,
} from './panelLayout';

const layout = (leftOpen: boolean, rightOpen: boolean, leftWidth = 300, rightWidth = 360): PanelLayout => ({
  leftWidth,
  rightWidth,
  leftOpen,
  rightOpen,
});
const storedLayout = (text: string) => loadPanelLayout(new MemoryStorage({ [panelLayoutStorageKey]: text }));

describe('panelsThatFit', () => {
  it.each([
    [259, false, false],
    [260, true, false],
    [319, true, false],
    [320, true, true],
  ])('width %i: left %s, right %s', (width, left, right) => expect(panelsThatFit(width)).toEqual({ left, right }));
});

describe('fitPanelLayout', () => {
  it('keeps both panels at exactly widths + margin and closes the right one a pixel below', () => {
    expect(fitPanelLayout(layout(true, true), 700)).toEqual(layout(true, true));
    expect(fitPanelLayout(layout(true, true), 699)).toEqual(layout(true, false));
  });

  it('returns the same object when nothing changes, a copy otherwise', () => {
    const fitting = layout(true, true);
    expect(fitPanelLayout(fitting, 1200)).toBe(fitting);
    const closed = layout(false, false);
    expect(fitPanelLayout(closed, 100)).toBe(closed);
    const narrowed = fitPanelLayout(fitting, 300);
    expect(narrowed).not.toBe(fitting);
    expect(narrowed).toEqual(layout(true, false));
    expect(fitting).toEqual(layout(true, true));
  });

  it('closes a side that cannot fit at all and never touches widths', () => {
    expect(fitPanelLayout(layout(true, true, 480, 520), 250)).toEqual(layout(false, false, 480, 520));
    expect(fitPanelLayout(layout(false, true), 330)).toEqual(layout(false, true));
    expect(fitPanelLayout(defaultPanelLayout, Number.POSITIVE_INFINITY)).toBe(defaultPanelLayout);
  });
});

describe('togglePanel', () => {
  it('opening one side at 650 closes the other when they would collide', () => {
    const leftOpened = togglePanel(layout(false, true), 'left', 650);
    expect(leftOpened).toEqual(layout(true, false));
    expect(togglePanel(leftOpened, 'right', 650)).toEqual(layout(false, true));
  });

  it('keeps the other side open when both fit, and closes only the toggled side', () => {
    expect(togglePanel(layout(false, true), 'left', 1000)).toEqual(layout(true, true));
    expect(togglePanel(layout(true, true), 'right', 1000)).toEqual(layout(true, false));
  });

  it('changes nothing for a side that cannot open at this width', () => {
    const closed = layout(false, false);
    expect(togglePanel(closed, 'left', 259)).toBe(closed);
    expect(togglePanel(closed, 'right', 319)).toBe(closed);
  });
});

describe('load and save', () => {
  it('clamps stored widths and reads non-booleans as open', () => {
    expect(
      storedLayout(JSON.stringify({ leftWidth: 1000, rightWidth: 100, leftOpen: 'no', rightOpen: false })),
    ).toEqual(layout(true, false, 480, 280));
    expect(storedLayout(JSON.stringify({ leftWidth: 333.5, rightWidth: '400' }))).toEqual(
      layout(true, true, 333.5, 360),
    );
  });

  it.each([
    ['not json', '{'],
    ['a list', '[1]'],
    ['null', 'null'],
    ['a number', '5'],
  ])('%s gives the defaults', (_label, text) => {
    expect(storedLayout(text)).toBe(defaultPanelLayout);
  });

  it('treats non-finite widths as missing', () => {
    // JSON cannot carry NaN, but a hand-edited 1e999 parses as Infinity.
    expect(storedLayout('{"leftWidth":1e999,"rightWidth":-1e999}')).toEqual(layout(true, true));
  });

  it('writes the four fields in order and ignores storage that refuses', () => {
    const storage = new MemoryStorage();
    savePanelLayout({ rightOpen: false, leftOpen: true, rightWidth: 400, leftWidth: 250 }, storage);
    expect(storage.items.get(panelLayoutStorageKey)).toBe(
      '{"leftWidth":250,"rightWidth":400,"leftOpen":true,"rightOpen":false}',
    );
    expect(() => savePanelLayout(defaultPanelLayout, new ThrowingStorage())).not.toThrow();
    expect(loadPanelLayout(new ThrowingStorage())).toBe(defaultPanelLayout);
    expect(loadPanelLayout(null)).toBe(defaultPanelLayout);
  });

  it('limits a drag to each side range', () => {
    expect(clampPanelWidth('left', 600)).toBe(480);
    expect(clampPanelWidth('left', 100)).toBe(220);
    expect(clampPanelWidth('right', 600)).toBe(520);
    expect(clampPanelWidth('right', 100)).toBe(280);
  });
});
