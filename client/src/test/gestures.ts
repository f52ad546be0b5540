// Synthetic pointer events and hand-driven animation frames for the gesture tests.
import type { FrameScheduler } from '../map/tools/frames';

export class FakeFrames implements FrameScheduler {
  private next = 1;
  readonly pending = new Map<number, () => void>();

  request(callback: () => void): number {
    const id = this.next++;
    this.pending.set(id, callback);
    return id;
  }

  cancel(id: number): void {
    this.pending.delete(id);
  }

  flush(): void {
    const callbacks = [...this.pending.values()];
    this.pending.clear();
    for (const callback of callbacks) callback();
  }
}

export interface PointerInit {
  readonly pointerId?: number;
  readonly pointerType?: string;
  readonly x?: number;
  readonly y?: number;
  readonly button?: number;
}

export function pointer(type: string, init: PointerInit = {}): PointerEvent {
  const event = new PointerEvent(type, {
    bubbles: true,
    cancelable: true,
    pointerId: init.pointerId ?? 1,
    pointerType: init.pointerType ?? 'touch',
    clientX: init.x ?? 0,
    clientY: init.y ?? 0,
    button: init.button ?? 0,
  });
  // jsdom leaves pageX at 0; the page does not scroll, so page and client agree.
  Object.defineProperty(event, 'pageX', { value: init.x ?? 0 });
  Object.defineProperty(event, 'pageY', { value: init.y ?? 0 });
  return event;
}
