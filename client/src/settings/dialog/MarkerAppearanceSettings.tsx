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
import { MarkerAppearanceText } from './markerAppearanceText';

type TextKey = keyof (typeof MarkerAppearanceText)['ja'];

const GROUPS: readonly { title: TextKey; rows: readonly { kind: MarkerKind; label: TextKey }[] }[] = [
  {
    title: 'groupSpawn',
    rows: [
      { kind: 'spawn-scav', label: 'kindSpawnScav' },
      { kind: 'spawn-sniper-scav', label: 'kindSpawnSniperScav' },
      { kind: 'spawn-boss', label: 'kindSpawnBoss' },
      { kind: 'spawn-pmc', label: 'kindSpawnPmc' },
    ],
  },
  {
    title: 'groupExtract',
    rows: [
      { kind: 'extract-pmc', label: 'kindExtractPmc' },
      { kind: 'extract-scav', label: 'kindExtractScav' },
      { kind: 'extract-shared', label: 'kindExtractShared' },
      { kind: 'extract-co-op', label: 'kindExtractCoOp' },
      { kind: 'transit', label: 'kindTransit' },
    ],
  },
  {
    title: 'groupManual',
    rows: [
      { kind: 'pin', label: 'kindPin' },
      { kind: 'move', label: 'kindMove' },
      { kind: 'caution', label: 'kindCaution' },
      { kind: 'enemy', label: 'kindEnemy' },
      { kind: 'search', label: 'kindSearch' },
    ],
  },
  {
    title: 'groupOther',
    rows: [
      { kind: 'self-position', label: 'kindSelfPosition' },
      { kind: 'task', label: 'kindTask' },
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
  const text = MarkerAppearanceText[props.language];
  const { appearance } = props;
  const sizes = new Set(Object.values(appearance).map((style) => style.sizePercent));
  const common = sizes.size === 1 ? [...sizes][0] : null;
  const setStyle = (kind: MarkerKind, patch: Partial<{ color: string; sizePercent: number }>) =>
    props.onAppearance({ ...appearance, [kind]: { ...appearance[kind], ...patch } });
  const sizeOptions = markerSizeSteps.map((step) => <option key={step} value={step}>{`${step}%`}</option>);
  return (
    <section className="marker-appearance" aria-label={text.title}>
      <p className="settings-help">{text.help}</p>
      <div>
        <span>{text.defaultBlend}</span>
        <MapBlendSlider value={props.blendPercent} language={props.language} onChange={props.onBlend} />
        <small>{text.baseFloorOnly}</small>
      </div>
      <label>
        <span>{text.allSizes}</span>
        <select
          value={common ?? ''}
          onChange={(event) => {
            const size = Number(event.target.value);
            const next = Object.fromEntries(
              Object.entries(appearance).map(([kind, style]) => [kind, { ...style, sizePercent: size }]),
            );
            props.onAppearance(next as MarkerAppearance);
          }}
        >
          {common === null && (
            <option value="" disabled>
              {text.mixed}
            </option>
          )}
          {sizeOptions}
        </select>
      </label>
      <button type="button" onClick={() => props.onAppearance(defaultMarkerAppearance)}>
        {text.reset}
      </button>
      <div className="marker-heads">
        <span>{text.pinHead}</span>
        <span>{text.color}</span>
        <span>{text.size}</span>
        <span>{text.preview}</span>
      </div>
      {GROUPS.map((group) => (
        <fieldset key={group.title}>
          <legend>{text[group.title]}</legend>
          {group.rows.map(({ kind, label }) => {
            const style = appearance[kind];
            const color = ownerColoredKinds.has(kind) ? props.ownerColor : (style.color ?? '#ffffff');
            return (
              <div className="marker-row" data-marker-kind={kind} key={kind}>
                <span>{text[label]}</span>
                {ownerColoredKinds.has(kind) ? (
                  <span className="marker-swatch" style={{ background: color }} title={text.ownerColor} />
                ) : (
                  <input
                    type="color"
                    aria-label={`${text[label]} ${text.color}`}
                    value={color}
                    onChange={(event) => setStyle(kind, { color: event.target.value })}
                  />
                )}
                <select
                  aria-label={`${text[label]} ${text.size}`}
                  value={style.sizePercent}
                  onChange={(event) => setStyle(kind, { sizePercent: Number(event.target.value) })}
                >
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
