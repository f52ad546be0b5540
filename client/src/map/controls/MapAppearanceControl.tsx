// The choice between illustration and aerial imagery, with the blend slider where blending exists.
import type { CSSProperties } from 'react';
import type { Language } from '../mapTypes';
import { TickSlider } from './TickSlider';
import { MapControlsText } from './mapControlsText';

export interface MapBlendSliderProps {
  readonly value: number;
  readonly language: Language;
  readonly label?: string;
  readonly onChange: (value: number) => void;
}

export function blendValueText(value: number, language: Language): string {
  return MapControlsText[language].blendValue(value);
}

export function MapBlendSlider({ value, language, label, onChange }: MapBlendSliderProps) {
  const text = blendValueText(value, language);
  return (
    <div className="map-blend-slider">
      <TickSlider
        label={label ?? MapControlsText[language].blendLabel}
        value={value}
        min={0}
        max={100}
        step={10}
        ticks={11}
        valueText={text}
        onChange={onChange}
      />
      <output>{text}</output>
    </div>
  );
}

export interface MapAppearanceControlProps {
  readonly aerialPercent: number;
  readonly aerialAvailable: boolean;
  readonly blendAvailable: boolean;
  readonly language: Language;
  readonly title: string;
  readonly illustrationLabel: string;
  readonly aerialLabel: string;
  readonly unavailableLabel: string;
  readonly onChange: (share: number) => void;
}

export function MapAppearanceControl(props: MapAppearanceControlProps) {
  const share = props.aerialAvailable ? props.aerialPercent : 0;
  return (
    <div className="map-appearance-control" style={{ '--aerial-share': `${share}%` } as CSSProperties}>
      <div className="segmented-control map-style-buttons" role="group" aria-label={props.title}>
        <button
          type="button"
          className={share < 100 ? 'is-active' : undefined}
          aria-pressed={share < 100}
          onClick={() => props.onChange(0)}
        >
          {props.illustrationLabel}
        </button>
        <button
          type="button"
          className={share > 0 ? 'is-active' : undefined}
          aria-pressed={share > 0}
          disabled={!props.aerialAvailable}
          title={props.aerialAvailable ? undefined : props.unavailableLabel}
          onClick={() => props.onChange(100)}
        >
          {props.aerialLabel}
        </button>
      </div>
      {props.blendAvailable && <MapBlendSlider value={share} language={props.language} onChange={props.onChange} />}
    </div>
  );
}
