// Widths and open state of the two side panels, and which of them fit a window width,
// so that the map always keeps a visible strip.
import { clampNumber, isFiniteNumber } from '../foundation/numbers';
import { localStorageOrNull, type StorageLike } from './storage';

export const panelLayoutStorageKey = 'halvane.local-layout.v1';

export interface PanelLayout {
  readonly leftWidth: number;
  readonly rightWidth: number;
  readonly leftOpen: boolean;
  readonly rightOpen: boolean;
}

export type PanelSide = 'left' | 'right';

export const panelMinimums = Object.freeze({ left: 220, right: 280, mapMargin: 40 });
export const panelWidthRanges = Object.freeze({
  left: Object.freeze({ min: 220, max: 480 }),
  right: Object.freeze({ min: 280, max: 520 }),
});

export const defaultPanelLayout: PanelLayout = Object.freeze({
  leftWidth: 300,
  rightWidth: 360,
  leftOpen: true,
  rightOpen: true,
});

/** The drag width of one side, limited to that side's range. */
export function clampPanelWidth(side: PanelSide, width: number): number {
  const range = panelWidthRanges[side];
  return clampNumber(width, range.min, range.max);
}

export function loadPanelLayout(storage: StorageLike | null = localStorageOrNull()): PanelLayout {
  if (storage === null) return defaultPanelLayout;
  try {
    const text = storage.getItem(panelLayoutStorageKey);
    if (text === null) return defaultPanelLayout;
    const stored: unknown = JSON.parse(text);
    if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return defaultPanelLayout;
    const record = stored as Record<string, unknown>;
    return {
      leftWidth: isFiniteNumber(record.leftWidth)
        ? clampPanelWidth('left', record.leftWidth)
        : defaultPanelLayout.leftWidth,
      rightWidth: isFiniteNumber(record.rightWidth)
        ? clampPanelWidth('right', record.rightWidth)
        : defaultPanelLayout.rightWidth,
      leftOpen: record.leftOpen !== false,
      rightOpen: record.rightOpen !== false,
    };
  } catch {
    return defaultPanelLayout;
  }
}

export function savePanelLayout(layout: PanelLayout, storage: StorageLike | null = localStorageOrNull()): void {
  if (storage === null) return;
  try {
    const { leftWidth, rightWidth, leftOpen, rightOpen } = layout;
    storage.setItem(panelLayoutStorageKey, JSON.stringify({ leftWidth, rightWidth, leftOpen, rightOpen }));
  } catch {
    // the in-memory layout stays in force
  }
}

export function panelsThatFit(windowWidth: number): { left: boolean; right: boolean } {
  return {
    left: windowWidth >= panelMinimums.left + panelMinimums.mapMargin,
    right: windowWidth >= panelMinimums.right + panelMinimums.mapMargin,
  };
}

export function panelsCollide(windowWidth: number, leftWidth: number, rightWidth: number): boolean {
  return windowWidth < leftWidth + rightWidth + panelMinimums.mapMargin;
}

/** Closes what no longer fits; returns the very same layout when nothing changed. */
export function fitPanelLayout(layout: PanelLayout, windowWidth: number): PanelLayout {
  const fits = panelsThatFit(windowWidth);
  const leftOpen = layout.leftOpen && fits.left;
  let rightOpen = layout.rightOpen && fits.right;
  if (leftOpen && rightOpen && panelsCollide(windowWidth, layout.leftWidth, layout.rightWidth)) rightOpen = false;
  if (leftOpen === layout.leftOpen && rightOpen === layout.rightOpen) return layout;
  return { ...layout, leftOpen, rightOpen };
}

export function togglePanel(layout: PanelLayout, side: PanelSide, windowWidth: number): PanelLayout {
  if (!panelsThatFit(windowWidth)[side]) return layout;
  const openKey = side === 'left' ? 'leftOpen' : 'rightOpen';
  const otherKey = side === 'left' ? 'rightOpen' : 'leftOpen';
  if (layout[openKey]) return { ...layout, [openKey]: false };
  const otherStays = layout[otherKey] && !panelsCollide(windowWidth, layout.leftWidth, layout.rightWidth);
  return { ...layout, [openKey]: true, [otherKey]: otherStays };
}
