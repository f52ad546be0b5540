// A range input on a track with tick marks, shared by the floor and blend controls.
import type { CSSProperties } from 'react';

export interface TickSliderProps {
  readonly label: string;
  readonly value: number;
  readonly min: number;
  readonly max: number;
  readonly step: number;
  readonly valueText: string;
  readonly ticks?: number;
  readonly onChange: (value: number) => void;
}

export function TickSlider({ label, value, min, max, step, valueText, ticks, onChange }: TickSliderProps) {
  const progress = max > min ? ((value - min) / (max - min)) * 100 : 0;
  const activeTick = step > 0 ? Math.round((value - min) / step) : 0;
  return (
    <div className="floor-slider-track" style={{ '--floor-progress': `${progress}%` } as CSSProperties}>
      <input
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        aria-label={label}
        aria-valuetext={valueText}
        title={valueText}
        onChange={(event) => onChange(Number(event.target.value))}
      />
      {ticks !== undefined && ticks > 0 && (
        <div className="floor-slider-ticks" aria-hidden="true">
          {Array.from({ length: ticks }, (_, index) => (
            <span key={index} className={index === activeTick ? 'is-active' : undefined} />
          ))}
        </div>
      )}
    </div>
  );
}
