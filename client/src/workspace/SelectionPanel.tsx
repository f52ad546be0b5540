// The detail card of the selected pin, stroke, task, spawn, transit, extract or position.
import { useState, type ReactNode } from 'react';
import type {
  ExtractPoint,
  MapBounds,
  MapCoordinate,
  MapSource,
  SpawnPoint,
  TaskDefinition,
  TransitPoint,
} from '../data/types';
import { merrowdexHost } from '../data/hosts';
import type { Copy } from '../text/copy';
import { neutralizeBidi } from '../text/displayText';
import { ReferenceLinks } from '../tasks/ReferenceLinks';
import type { MarkerAppearance } from '../preferences/markerAppearance';
import { LayerGlyph, ToolIcon } from '../map/controls/icons';
import { categoryLabel } from '../map/controls/labels';
import type { Language, ManualPin, SelfPositionView, Stroke, TaskMarker } from '../map/mapTypes';
import { extractColor, markerColorFor, pinColor, spawnColor } from '../map/markerStyle';
import { SelfPositionMiniMap } from '../map/miniMap/SelfPositionMiniMap';
import { MEMO_LIMIT } from './localObjects';
import { RelativeAge } from './RelativeAge';
import { SelectionPanelText } from './selectionPanelText';
import './selectionPanel.css';

export interface SelectionPanelProps {
  readonly appearance: MarkerAppearance;
  readonly copy: Copy;
  readonly language: Language;
  readonly selectedPin: ManualPin | null;
  readonly selectedStroke: Stroke | null;
  readonly selectedTask: TaskDefinition | null;
  readonly selectedTaskMarker: TaskMarker | null;
  readonly selectedSpawn: SpawnPoint | null;
  readonly selectedExtract: ExtractPoint | null;
  readonly selectedTransit: TransitPoint | null;
  readonly selectedSelfPosition: SelfPositionView | null;
  readonly selectedTaskContributors: readonly string[];
  readonly readOnly: boolean;
  readonly mapName: string;
  readonly mapBounds: MapBounds;
  readonly mapSource: MapSource | null;
  readonly floorId: string;
  readonly onMemoChange: (text: string) => void;
  readonly onDelete: () => void;
  readonly onClose: () => void;
  /** The task's reference links, drawn by the module the mount hands in; none when left out. */
  readonly renderTaskReferences?: (task: TaskDefinition) => ReactNode;
  /** The sources of an extract's condition, likewise. */
  readonly renderExtractSources?: (extract: ExtractPoint) => ReactNode;
}

const shownName = (name: string | undefined) => (name === undefined ? undefined : neutralizeBidi(name));

function Title({ icon, title }: { icon: ReactNode; title: string }) {
  return (
    <div className="selection-title">
      {icon}
      <strong>{title}</strong>
    </div>
  );
}

function DeleteButton({ copy, onDelete }: { copy: Copy; onDelete: () => void }) {
  return (
    <button type="button" className="danger-button" onClick={onDelete}>
      <ToolIcon tool="delete" />
      {copy.deleteSelected}
    </button>
  );
}

interface MemoFieldProps {
  readonly copy: Copy;
  readonly memo: string;
  readonly readOnly: boolean;
  readonly onChange: (text: string) => void;
}

/**
 * The pin's memo. While the owner is typing, the field keeps the typed text: in a Room the stored memo only
 * changes when the server's next state arrives, and showing that older text would undo keystrokes made meanwhile.
 */
function MemoField({ copy, memo, readOnly, onChange }: MemoFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  // Another member's memo is read as shown; the owner edits it as stored.
  const text = draft ?? memo;
  const shown = readOnly ? neutralizeBidi(text) : text;
  return (
    <label className="field-label">
      <span className="field-label-row">
        {copy.memoField}
        <span className="memo-count">{`${text.length}/${MEMO_LIMIT}`}</span>
      </span>
      <textarea
        rows={1}
        aria-label={copy.memo}
        maxLength={MEMO_LIMIT}
        readOnly={readOnly}
        value={shown}
        onChange={(event) => {
          setDraft(event.target.value);
          onChange(event.target.value);
        }}
        onBlur={() => setDraft(null)}
      />
    </label>
  );
}

export function SelectionPanel(props: SelectionPanelProps) {
  const { copy, language, appearance } = props;
  const text = SelectionPanelText[language];
  const {
    selectedPin: pin,
    selectedStroke: stroke,
    selectedTask: task,
    selectedTaskMarker: taskMarker,
    selectedSpawn: spawn,
    selectedTransit: transit,
    selectedExtract: extract,
    selectedSelfPosition: position,
  } = props;
  if (!pin && !stroke && !task && !spawn && !extract && !transit && !position) return null;

  const miniMap = (coordinate: Pick<MapCoordinate, 'x' | 'y' | 'floorId'>, color: string, direction?: number) => (
    <SelfPositionMiniMap
      mapBounds={props.mapBounds}
      mapSource={props.mapSource}
      floorId={coordinate.floorId || props.floorId}
      coordinate={coordinate}
      markerColor={color}
      directionDegrees={direction}
      aerialLabel={copy.detailAerial}
      illustrationLabel={copy.detailIllustration}
      unavailableLabel={`${props.mapName} · ${copy.detailAerialUnavailable}`}
    />
  );

  let card: ReactNode;
  if (pin) {
    const color = pinColor(pin, appearance);
    card = (
      <>
        <Title
          icon={
            <span className={`selection-icon marker-${pin.type}`} style={{ color }}>
              <ToolIcon tool={pin.type} />
            </span>
          }
          title={copy.manualPin}
        />
        <div className="selection-meta selection-owner">{shownName(pin.ownerDisplayName) ?? copy.local}</div>
        <div className="selection-meta selection-age">
          <RelativeAge time={pin.createdAt} language={language} />
        </div>
        {miniMap(pin.coordinate, color)}
        <MemoField
          key={pin.pinId}
          copy={copy}
          memo={pin.memo}
          readOnly={props.readOnly}
          onChange={props.onMemoChange}
        />
        <DeleteButton copy={copy} onDelete={props.onDelete} />
      </>
    );
  } else if (task) {
    const color = markerColorFor(appearance, 'task');
    const count = task.locations.length;
    card = (
      <>
        <Title
          icon={
            <span className="selection-icon marker-task" style={{ color }}>
              <LayerGlyph kind="task" />
            </span>
          }
          title={task.displayName[language]}
        />
        {task.trader && (
          <p className="selection-meta">
            {task.trader.displayName[language]}
            {task.level !== undefined && ` · LL${task.level}`}
          </p>
        )}
        {props.selectedTaskContributors.length > 0 && (
          <p className="selection-meta">{`${text.sharedBy}: ${props.selectedTaskContributors.map(neutralizeBidi).join(', ')}`}</p>
        )}
        <p className="selection-meta">{text.locations(count)}</p>
        {taskMarker && (
          <>
            <p className="selection-meta task-objective-detail">{taskMarker.objectiveLabel}</p>
            {miniMap(taskMarker.coordinate, color)}
          </>
        )}
        {props.renderTaskReferences?.(task)}
      </>
    );
  } else if (spawn) {
    const color = spawnColor(spawn.category, appearance);
    const sniper = spawn.category === 'sniper-scav';
    const evidence = spawn.evidenceStatus ?? 'source-corroborated';
    card = (
      <>
        <Title
          icon={
            <span className={`selection-icon marker-spawn-${spawn.category}`} style={{ color }}>
              <LayerGlyph kind={spawn.category} />
            </span>
          }
          title={sniper ? text.sniperTitle(spawn.label) : spawn.label}
        />
        <p className="selection-meta">{`Spawn · ${sniper ? 'Sniper' : ({ pmc: 'PMC', scav: 'Scav', boss: 'Boss' } as Record<string, string>)[spawn.category]}`}</p>
        {sniper && (
          <p className="selection-meta" data-spawn-evidence={evidence}>
            {evidence === 'unverified' ? text.evidenceUnverified : text.evidenceCorroborated}
          </p>
        )}
        {miniMap(spawn.coordinate, color)}
      </>
    );
  } else if (transit) {
    const color = markerColorFor(appearance, 'transit');
    card = (
      <>
        <Title
          icon={
            <span className="selection-icon marker-transit" style={{ color }}>
              <LayerGlyph kind="transit" />
            </span>
          }
          title={transit.displayName[language]}
        />
        <p className="selection-meta">{`Transit · ${transit.destinationName[language]}`}</p>
        {transit.coordinateEvidence && (
          <p className="selection-meta" data-coordinate-evidence={transit.coordinateEvidence}>
            {text.coordinateEvidence}
          </p>
        )}
        <div className="extract-condition-detail">
          <strong>{copy.extractCondition}</strong>
          <p>{transit.condition ? transit.condition[language] : copy.noAdditionalCondition}</p>
          <ReferenceLinks
            label={copy.externalReference}
            links={[{ label: 'merrowdex', url: `https://${merrowdexHost}/maps` }]}
          />
        </div>
        {miniMap(transit.coordinate, color)}
      </>
    );
  } else if (extract) {
    const color = extractColor(extract.category, appearance);
    card = (
      <>
        <Title
          icon={
            <span className={`selection-icon marker-extract-${extract.category}`} style={{ color }}>
              <LayerGlyph kind="extract" />
            </span>
          }
          title={extract.displayName[language]}
        />
        <p className="selection-meta">{`${text.extract} · ${categoryLabel(extract.category, copy)}`}</p>
        {extract.coordinateEvidence && (
          <p className="selection-meta" data-coordinate-evidence={extract.coordinateEvidence}>
            {text.coordinateEvidence}
          </p>
        )}
        <div className="extract-condition-detail">
          <strong>{copy.extractCondition}</strong>
          <p>{extract.condition ? extract.condition[language] : text.noAdditionalRequirement}</p>
          {props.renderExtractSources?.(extract)}
        </div>
        {miniMap(extract.coordinate, color)}
      </>
    );
  } else if (position) {
    card = (
      <>
        <Title
          icon={
            <span className="selection-icon self-position-detail-icon" style={{ color: position.color }}>
              <span />
            </span>
          }
          title={copy.selfPosition}
        />
        <p className="selection-meta">{neutralizeBidi(position.displayName)}</p>
        {position.shareStatus && (
          <p className="selection-meta" role="status">
            {position.shareStatus === 'off'
              ? text.shareOff
              : position.shareStatus === 'shared'
                ? text.shareShared
                : text.sharePending}
          </p>
        )}
        <p className="selection-meta">
          <RelativeAge time={position.updatedAt} language={language} />
          {` · ${copy.direction} ${Math.round(position.direction.yawDegrees)}°`}
        </p>
        {miniMap(position.coordinate, position.color, position.direction.yawDegrees)}
      </>
    );
  } else if (stroke) {
    card = (
      <>
        <Title
          icon={
            <span className="selection-icon">
              <ToolIcon tool="pen" />
            </span>
          }
          title={copy.stroke}
        />
        <p className="selection-meta">
          {`${text.strokePoints(stroke.points.length)} · ${shownName(stroke.ownerDisplayName) ?? copy.local}`}
        </p>
        <DeleteButton copy={copy} onDelete={props.onDelete} />
      </>
    );
  }

  return (
    <section className="panel-section selection-section">
      <button
        type="button"
        className="selection-close close-button"
        aria-label={copy.close}
        title={copy.close}
        onClick={props.onClose}
      >
        ×
      </button>
      <div className="selection-card">{card}</div>
    </section>
  );
}
