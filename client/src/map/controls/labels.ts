// Texts of the map controls: floor names, tool names and layer category names.
import type { Copy } from '../../text/copy';
import type { Language, MapTool } from '../mapTypes';

const FLOOR_LABELS: Readonly<Record<string, { readonly ja: string; readonly en?: string }>> = {
  'First Level': { ja: '第1層' },
  'Second Level': { ja: '第2層' },
  Technical: { ja: '技術区画' },
  Main: { ja: '主要階層' },
  Bunker: { ja: '地下壕' },
  Infirmary: { ja: '医務室' },
  Helipad: { ja: 'ヘリパッド' },
  'Gym/Canteen': { ja: 'ジム・食堂' },
  'Accommodation (lower)': { ja: '宿泊棟・下層', en: 'Accommodation · Lower' },
  'Accommodation (mid)': { ja: '宿泊棟・中層', en: 'Accommodation · Mid' },
  'Accommodation (upper)': { ja: '宿泊棟・上層', en: 'Accommodation · Upper' },
};

/** Known floor labels in the interface language; others ("G", "B1", …) as they are. */
export function translateFloorLabel(label: string, language: Language): string {
  const entry = Object.prototype.hasOwnProperty.call(FLOOR_LABELS, label) ? FLOOR_LABELS[label] : undefined;
  if (!entry) return label;
  return language === 'ja' ? entry.ja : (entry.en ?? label);
}

export function toolLabel(tool: MapTool, copy: Copy): string {
  return tool === 'range-delete' ? copy.rangeDelete : copy[tool];
}

export function categoryLabel(category: string, copy: Copy): string {
  switch (category) {
    case 'sniper-scav':
      return 'Sniper';
    case 'transit':
      return 'Transit';
    case 'pmc':
      return copy.categoryPmc;
    case 'scav':
      return copy.categoryScav;
    case 'boss':
      return copy.categoryBoss;
    case 'shared':
      return copy.categoryShared;
    default:
      return copy.categoryCoop;
  }
}
