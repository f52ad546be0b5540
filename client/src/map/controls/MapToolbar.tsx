// The drawing tool bar at the foot of the map stage.
import type { Copy } from '../../text/copy';
import { PIN_TYPES, type MapTool } from '../mapTypes';
import { markerColorFor, pinKind, type MarkerAppearance } from '../markerStyle';
import { ClearOwnIcon, ToolIcon } from './icons';
import { toolLabel } from './labels';

export interface MapToolbarProps {
  readonly ownColor: string;
  readonly appearance: MarkerAppearance;
  readonly armedTool: MapTool | null;
  readonly copy: Copy;
  readonly onToggle: (tool: MapTool) => void;
  readonly onRangeDelete: () => void;
  readonly onUndo: () => void;
  readonly onClear: () => void;
  readonly canUndo: boolean;
  readonly hasOwnObjects: boolean;
}

export function MapToolbar(props: MapToolbarProps) {
  const { copy, armedTool } = props;
  const button = (tool: MapTool, className: string, onClick: () => void, color?: string) => {
    const armed = armedTool === tool;
    const label = toolLabel(tool, copy);
    return (
      <button
        key={tool}
        type="button"
        className={`tool-button ${className}${armed ? ' is-armed' : ''}`}
        aria-pressed={armed}
        aria-label={label}
        title={label}
        style={color ? { color } : undefined}
        onClick={onClick}
      >
        <ToolIcon tool={tool} />
        <span className="tool-text">{label}</span>
      </button>
    );
  };
  return (
    <div className="manual-toolbar" role="toolbar" aria-label={copy.tools}>
      {PIN_TYPES.map((type) =>
        button(
          type,
          `tool-${type}`,
          () => props.onToggle(type),
          markerColorFor(props.appearance, pinKind(type), props.ownColor),
        ),
      )}
      <span className="tool-separator" aria-hidden="true" />
      {button('pen', 'tool-pen', () => props.onToggle('pen'))}
      <span className="tool-separator" aria-hidden="true" />
      {button('delete', 'tool-edit tool-delete', () => props.onToggle('delete'))}
      {button('range-delete', 'tool-edit', props.onRangeDelete)}
      <button
        type="button"
        className="tool-button tool-edit tool-undo"
        aria-label={copy.undo}
        title={copy.undo}
        disabled={!props.canUndo}
        onClick={props.onUndo}
      >
        <span aria-hidden="true">↶</span>
      </button>
      <button
        type="button"
        className="tool-button tool-edit tool-clear-own"
        aria-label={copy.clearOwn}
        title={copy.clearOwn}
        disabled={!props.hasOwnObjects}
        style={{ color: props.ownColor }}
        onClick={props.onClear}
      >
        <ClearOwnIcon />
      </button>
    </div>
  );
}
