// Chat references to pins and tasks: starting one from the map, and where a click on one leads.
import type { GameMode, MapCoordinate, TaskDefinition } from '../../data/types';
import type { ChatReference } from '../../preferences/memoMessages';
import type { Copy } from '../../text/copy';
import type { Language } from '../../preferences/preferences';
import { ChatPanelText } from './chatSystemText';

export interface ReferencePin {
  readonly pinId: string;
  readonly mapId: string;
  readonly type: string;
  readonly coordinate: MapCoordinate;
  /** The owner's name as shown (the Room's pins carry their member's current name). */
  readonly ownerDisplayName?: string;
}

/** What the references need of the map workspace, read when a reference is made or opened. */
export interface ChatWorkspace {
  /** Pins in force on every map: LOCAL pins, or the Room's pins with the pending own ones. */
  readonly pins: readonly ReferencePin[];
  /** Tasks of the data index in force, every mode. */
  readonly tasks: readonly TaskDefinition[];
  readonly mode: GameMode;
  readonly mapId: string;
  /** The owner label of a pin without one. */
  readonly ownName: string;
  readonly disarmTool: () => void;
  readonly select: (target: { readonly kind: 'manual-pin' | 'task'; readonly id: string }) => void;
  /** Moves the map view to the coordinate. */
  readonly centreOn: (coordinate: MapCoordinate) => void;
}

type ReferenceScope = Pick<ChatWorkspace, 'pins' | 'tasks' | 'mode' | 'mapId'>;

export type ReferenceTarget =
  | {
      readonly kind: 'select';
      readonly selection: { readonly kind: 'manual-pin' | 'task'; readonly id: string };
      readonly coordinate: MapCoordinate;
    }
  | { readonly kind: 'feedback'; readonly text: string };

const taskOfMode = (tasks: readonly TaskDefinition[], taskId: string, mode: GameMode) =>
  tasks.find((task) => task.taskId === taskId && task.modes.includes(mode));

/** The object a message's reference opens and the point to move the view to, or why it cannot. */
export function chatReferenceTarget(
  reference: ChatReference,
  scope: ReferenceScope,
  copy: Copy,
  language: Language,
): ReferenceTarget {
  if (reference.kind === 'task') {
    const location = taskOfMode(scope.tasks, reference.objectId, scope.mode)?.locations.find(
      (place) => place.mapId === scope.mapId && place.modes.includes(scope.mode),
    );
    if (!location) return { kind: 'feedback', text: copy.taskUnavailable };
    return { kind: 'select', selection: { kind: 'task', id: reference.objectId }, coordinate: location.coordinate };
  }
  const pin = scope.pins.find((p) => p.pinId === reference.objectId);
  if (!pin) return { kind: 'feedback', text: copy.pinReferenceMissing };
  if (pin.mapId !== scope.mapId) return { kind: 'feedback', text: ChatPanelText[language].pinOnOtherMap };
  return { kind: 'select', selection: { kind: 'manual-pin', id: pin.pinId }, coordinate: pin.coordinate };
}

export type ReferenceStart =
  | { readonly kind: 'reference'; readonly reference: ChatReference }
  | { readonly kind: 'feedback'; readonly text: string };

/** The pending reference for a pin of the pins in force; the label names the owner and the pin type. */
export function pinReference(
  pinId: string,
  pins: readonly ReferencePin[],
  ownName: string,
  copy: Copy,
): ReferenceStart {
  const pin = pins.find((p) => p.pinId === pinId);
  if (!pin) return { kind: 'feedback', text: copy.pinReferenceMissing };
  const owner = pin.ownerDisplayName || ownName;
  return {
    kind: 'reference',
    reference: { kind: 'manual-pin', objectId: pin.pinId, mapId: pin.mapId, label: `${owner} · ${pin.type}` },
  };
}

/** The pending reference for a task of the current mode, labelled with its name in the UI language. */
export function taskReference(
  taskId: string,
  tasks: readonly Pick<TaskDefinition, 'taskId' | 'displayName' | 'modes'>[],
  mode: GameMode,
  mapId: string,
  copy: Copy,
  language: Language,
): ReferenceStart {
  const task = tasks.find((t) => t.taskId === taskId && t.modes.includes(mode));
  if (!task) return { kind: 'feedback', text: copy.taskUnavailable };
  return {
    kind: 'reference',
    reference: { kind: 'task', objectId: task.taskId, mapId, label: task.displayName[language] },
  };
}
