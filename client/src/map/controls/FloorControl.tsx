// The floor slider of the current map, with translated floor names.
import type { Copy } from '../../text/copy';
import type { MapFloor } from '../../data/types';
import type { Language } from '../mapTypes';
import { translateFloorLabel } from './labels';
import { TickSlider } from './TickSlider';

export interface FloorControlProps {
  readonly copy: Copy;
  readonly language: Language;
  readonly floors: readonly MapFloor[];
  readonly floorId: string;
  readonly onChange: (floorId: string) => void;
}

export function FloorControl({ copy, language, floors, floorId, onChange }: FloorControlProps) {
  if (floors.length === 0) {
    return (
      <div className="floor-control">
        <span className="floor-control-title">{copy.floor}</span>
        <span className="floor-unavailable">{copy.floorUnavailableShort}</span>
      </div>
    );
  }
  const found = floors.findIndex((floor) => floor.id === floorId);
  const index = found < 0 ? 0 : found;
  const shown = floors[index];
  const name = translateFloorLabel(shown.label, language);
  const tooltip = name === shown.label ? name : `${name} / ${shown.label}`;
  const single = floors.length === 1;
  return (
    <div className="floor-control">
      <span className="floor-control-title">{copy.floor}</span>
      <div className={`floor-slider-control${single ? ' is-single' : ''}`}>
        <div className="floor-slider-head">
          <strong className="floor-name" title={tooltip}>
            {name}
          </strong>
          {!single && <span className="floor-position">{`${index + 1}/${floors.length}`}</span>}
        </div>
        {!single && (
          <TickSlider
            label={copy.floor}
            value={index}
            min={0}
            max={floors.length - 1}
            step={1}
            ticks={floors.length}
            valueText={name}
            onChange={(next) => onChange((floors[next] ?? shown).id)}
          />
        )}
      </div>
    </div>
  );
}
