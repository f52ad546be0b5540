// Colour and size per marker kind in the working copy, plus the default map blend.
import { MapBlendSlider } from '../../map/controls/MapAppearanceControl';
import { MarkerPreview } from './MarkerPreview';
import type { Language } from '../../preferences/preferences';
import {
  defaultMarkerAppearance,
  markerSizeSteps,
  ownerColoredKinds,
  type MarkerAppearance,
  type MarkerKind,
} from '../../preferences/markerAppearance';

type Pair = readonly [ja: string, en: string];

const GROUPS: readonly { title: Pair; rows: readonly { kind: MarkerKind; label: Pair }[] }[] = [
  {
    title: ['Spawn', 'Spawn'],
    rows: [
      { kind: 'spawn-scav', label: ['Scav', 'Scav'] },
      { kind: 'spawn-sniper-scav', label: ['Sniper', 'Sniper'] },
      { kind: 'spawn-boss', label: ['Boss', 'Boss'] },
      { kind: 'spawn-pmc', label: ['PMC', 'PMC'] },
    ],
  },
  {
    title: ['脱出口', 'Extract'],
    rows: [
      { kind: 'extract-pmc', label: ['PMC', 'PMC'] },
      { kind: 'extract-scav', label: ['Scav', 'Scav'] },
      { kind: 'extract-shared', label: ['共通', 'Shared'] },
      { kind: 'extract-co-op', label: ['共同', 'Co-op'] },
      { kind: 'transit', label: ['Transit', 'Transit'] },
    ],
  },
  {
    title: ['通常ピン', 'Manual Pins'],
    rows: [
      { kind: 'pin', label: ['ピン', 'Pin'] },
      { kind: 'move', label: ['移動', 'Move'] },
      { kind: 'caution', label: ['注意', 'Caution'] },
      { kind: 'enemy', label: ['敵', 'Enemy'] },
      { kind: 'search', label: ['探索', 'Search'] },
    ],
  },
  {
    title: ['その他', 'Other'],
    rows: [
      { kind: 'self-position', label: ['座標位置ピン', 'Self Position'] },
      { kind: 'task', label: ['タスクピン', 'Task'] },
    ],
  },
];

export interface MarkerAppearanceSettingsProps {
  readonly language: Language;
  readonly appearance: MarkerAppearance;
  readonly blendPercent: number;
  /** The own Room colour inside a Room, else the working copy's colour. */
  readonly ownerColor: string;
  readonly onAppearance: (appearance: MarkerAppearance) => void;
  readonly onBlend: (percent: number) => void;
}

export function MarkerAppearanceSettings(props: MarkerAppearanceSettingsProps) {
  const pick = (pair: Pair) => (props.language === 'en' ? pair[1] : pair[0]);
  const { appearance } = props;
  const sizes = new Set(Object.values(appearance).map((style) => style.sizePercent));
  const common = sizes.size === 1 ? [...sizes][0]! : null;
  const setStyle = (kind: MarkerKind, patch: Partial<{ color: string; sizePercent: number }>) =>
    props.onAppearance({ ...appearance, [kind]: { ...appearance[kind], ...patch } });
  const sizeOptions = markerSizeSteps.map((step) => (
    <option key={step} value={step}>{`${step}%`}</option>
  ));
  return (
    <section className="marker-appearance" aria-label={pick(['ピンの色・サイズ', 'Pin colors and sizes'])}>
      <p className="settings-help">
        {pick(['この端末の表示だけに適用します。100%が従来のサイズです。プレビューは縮小表示です。', 'Only your display changes. 100% is the original size. Previews are reduced.'])}
      </p>
      <div>
        <span>{pick(['デフォルトのマップ透過割合', 'Default map blend'])}</span>
        <MapBlendSlider value={props.blendPercent} language={props.language} onChange={props.onBlend} />
        <small>{pick(['基準階層（G）のみ対応です', 'Available on the base floor (G) only.'])}</small>
      </div>
      <label>
        <span>{pick(['一括サイズ', 'All pin sizes'])}</span>
        <select
          value={common ?? ''}
          onChange={(event) => {
            const size = Number(event.target.value);
            const next = Object.fromEntries(Object.entries(appearance).map(([kind, style]) => [kind, { ...style, sizePercent: size }]));
            props.onAppearance(next as MarkerAppearance);
          }}
        >
          {common === null && (
            <option value="" disabled>
              {pick(['個別設定', 'Mixed'])}
            </option>
          )}
          {sizeOptions}
        </select>
      </label>
      <button type="button" onClick={() => props.onAppearance(defaultMarkerAppearance)}>
        {pick(['色・サイズを初期設定に戻す', 'Reset colors and sizes'])}
      </button>
      <div className="marker-heads">
        <span>{pick(['ピン名', 'Pin'])}</span>
        <span>{pick(['色', 'Color'])}</span>
        <span>{pick(['サイズ', 'Size'])}</span>
        <span>{pick(['プレビュー', 'Preview'])}</span>
      </div>
      {GROUPS.map((group) => (
        <fieldset key={group.title[1]}>
          <legend>{pick(group.title)}</legend>
          {group.rows.map(({ kind, label }) => {
            const style = appearance[kind];
            const color = ownerColoredKinds.has(kind) ? props.ownerColor : (style.color ?? '#ffffff');
            return (
              <div className="marker-row" data-marker-kind={kind} key={kind}>
                <span>{pick(label)}</span>
                {ownerColoredKinds.has(kind) ? (
                  <span className="marker-swatch" style={{ background: color }} title={pick(['参加者の色に固定', 'Fixed to participant color'])} />
                ) : (
                  <input type="color" aria-label={`${pick(label)} ${pick(['色', 'Color'])}`} value={color} onChange={(event) => setStyle(kind, { color: event.target.value })} />
                )}
                <select aria-label={`${pick(label)} ${pick(['サイズ', 'Size'])}`} value={style.sizePercent} onChange={(event) => setStyle(kind, { sizePercent: Number(event.target.value) })}>
                  {sizeOptions}
                </select>
                <MarkerPreview kind={kind} color={color} sizePercent={style.sizePercent} />
              </div>
            );
          })}
        </fieldset>
      ))}
    </section>
  );
}
