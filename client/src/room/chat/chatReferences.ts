// Where a click on a message's reference leads: the object to select, or the feedback line text.
import type { Copy } from '../../text/copy';
import type { ChatReference } from '../../preferences/memoMessages';
import type { ChatLanguage } from './chatText';

export type ReferenceTarget =
  | { readonly kind: 'select'; readonly selection: { readonly kind: 'manual-pin' | 'task'; readonly id: string } }
  | { readonly kind: 'feedback'; readonly text: string };

export interface ReferenceScope {
  /** Pins in force on every map. */
  readonly pins: readonly { readonly pinId: string; readonly mapId: string }[];
  /** Task ids with a location on the current map for the current mode. */
  readonly taskIdsOnMap: ReadonlySet<string>;
  readonly mapId: string;
}

const PIN_ON_OTHER_MAP = { ja: '別のMapにあるPinです', en: 'This Pin is on another Map' } as const;

export function chatReferenceTarget(reference: ChatReference, scope: ReferenceScope, copy: Copy, language: ChatLanguage): ReferenceTarget {
  if (reference.kind === 'task') {
    if (!scope.taskIdsOnMap.has(reference.objectId)) return { kind: 'feedback', text: copy.taskUnavailable };
    return { kind: 'select', selection: { kind: 'task', id: reference.objectId } };
  }
  const pin = scope.pins.find((p) => p.pinId === reference.objectId);
  if (!pin) return { kind: 'feedback', text: copy.pinReferenceMissing };
  if (pin.mapId !== scope.mapId) return { kind: 'feedback', text: PIN_ON_OTHER_MAP[language] };
  return { kind: 'select', selection: { kind: 'manual-pin', id: pin.pinId } };
}

export type ReferenceStart = { readonly kind: 'reference'; readonly reference: ChatReference } | { readonly kind: 'feedback'; readonly text: string };

/** The pending reference for a pin of the pins in force; the label names the owner and the pin type. */
export function pinReference(
  pinId: string,
  pins: readonly { readonly pinId: string; readonly mapId: string; readonly type: string; readonly ownerMemberId?: string }[],
  ownerNames: ReadonlyMap<string, string>,
  ownName: string,
  copy: Copy,
): ReferenceStart {
  const pin = pins.find((p) => p.pinId === pinId);
  if (!pin) return { kind: 'feedback', text: copy.pinReferenceMissing };
  const owner = (pin.ownerMemberId !== undefined && ownerNames.get(pin.ownerMemberId)) || ownName;
  return { kind: 'reference', reference: { kind: 'manual-pin', objectId: pin.pinId, mapId: pin.mapId, label: `${owner} · ${pin.type}` } };
}

/** The pending reference for a task of the current mode, labelled with its name in the UI language. */
export function taskReference(
  taskId: string,
  tasks: readonly { readonly taskId: string; readonly displayName: { readonly ja: string; readonly en: string }; readonly modes: readonly string[] }[],
  mode: string,
  mapId: string,
  copy: Copy,
  language: ChatLanguage,
): ReferenceStart {
  const task = tasks.find((t) => t.taskId === taskId && t.modes.includes(mode));
  if (!task) return { kind: 'feedback', text: copy.taskUnavailable };
  return { kind: 'reference', reference: { kind: 'task', objectId: task.taskId, mapId, label: task.displayName[language] } };
}
