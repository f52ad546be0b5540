// Where a click on a message's reference leads: the object to select, or the feedback line text.
import type { Copy } from '../../foundation/copy';
import type { ChatReference } from '../../foundation/memoMessages';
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
