// A collapsible section of layer toggles for extracts or spawns.
import type { Copy } from '../../text/copy';
import type { Language } from '../mapTypes';
import { extractColor, markerColorFor, spawnColor, type MarkerAppearance } from '../markerStyle';
import { LayerGlyph } from './icons';
import { categoryLabel } from './labels';
import { MapControlsText } from './mapControlsText';

export interface LayerToggleSectionProps {
  readonly language: Language;
  readonly appearance: MarkerAppearance;
  readonly copy: Copy;
  readonly title: string;
  readonly categories: readonly string[];
  readonly visibility: Readonly<Record<string, boolean>>;
  readonly hasData: boolean;
  readonly onToggle: (category: string) => void;
  readonly kind: 'spawn' | 'extract';
  readonly enabled: boolean;
  readonly onEnabledChange: (enabled: boolean) => void;
  readonly unavailableTransitCount?: number;
  readonly unavailableSpawnCount?: number;
}

function categoryColor(kind: 'spawn' | 'extract', category: string, appearance: MarkerAppearance): string {
  if (category === 'transit') return markerColorFor(appearance, 'transit');
  return kind === 'spawn' ? spawnColor(category, appearance) : extractColor(category, appearance);
}

export function LayerToggleSection(props: LayerToggleSectionProps) {
  const { language, appearance, copy, kind, enabled, visibility } = props;
  const transitCount = props.unavailableTransitCount ?? 0;
  const spawnCount = props.unavailableSpawnCount ?? 0;
  return (
    <section className="panel-section layer-section collapsible-section">
      <button
        type="button"
        className="accordion-heading"
        aria-label={props.title}
        aria-expanded={enabled}
        onClick={() => props.onEnabledChange(!enabled)}
      >
        <span className="section-heading">{props.title}</span>
        {/* Drawn by the style sheet: a text here would make the visible label differ from the accessible one. */}
        <span className="layer-state" data-state={enabled ? 'ON' : 'OFF'} aria-hidden="true" />
        <span className="accordion-chevron" aria-hidden="true">
          {enabled ? '⌄' : '›'}
        </span>
      </button>
      {enabled && (
        <div className="collapsible-content">
          <div className="layer-toggle-grid">
            {props.categories.map((category) => {
              const on = visibility[category] === true;
              const glyph = category === 'transit' ? 'transit' : kind === 'extract' ? 'extract' : category;
              return (
                <button
                  key={category}
                  type="button"
                  className={`layer-toggle${on ? ' is-on' : ''}`}
                  aria-pressed={on}
                  onClick={() => props.onToggle(category)}
                >
                  <LayerGlyph kind={glyph} color={categoryColor(kind, category, appearance)} />
                  <span>{categoryLabel(category, copy)}</span>
                </button>
              );
            })}
          </div>
          {!props.hasData && <p className="empty-state">{copy.indexUnavailable}</p>}
          {transitCount > 0 && visibility.transit === true && (
            <p className="section-help">{MapControlsText[language].transitHidden(transitCount)}</p>
          )}
          {spawnCount > 0 && visibility['sniper-scav'] === true && (
            <p className="section-help">{MapControlsText[language].spawnsHidden(spawnCount)}</p>
          )}
        </div>
      )}
    </section>
  );
}
