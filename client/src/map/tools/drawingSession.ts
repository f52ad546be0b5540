// The one running stroke or range drag of the map view, shared by the mouse and touch input.
// The session holds only map points; drawing the live line and box is the host's job.
import type { MapPoint } from '../mapTypes';
import type { RangeSelection } from './rangeSelection';

export type DrawingTool = 'pen' | 'range-delete';

export interface DrawingHost {
  showStroke(points: readonly MapPoint[] | null): void;
  /** `highlight` is on for mouse drags only: touch shows the box alone. */
  showRange(range: RangeSelection | null, highlight: boolean): void;
  createStroke(points: MapPoint[]): void;
  rangeDelete(start: MapPoint, end: MapPoint): void;
}

type Running =
  | { readonly tool: 'pen'; readonly points: MapPoint[] }
  | { readonly tool: 'range-delete'; range: { start: MapPoint; end: MapPoint }; readonly highlight: boolean };

export class DrawingSession {
  private running: Running | null = null;

  constructor(private readonly host: DrawingHost) {}

  get active(): boolean {
    return this.running !== null;
  }

  get tool(): DrawingTool | null {
    return this.running?.tool ?? null;
  }

  start(tool: DrawingTool, point: MapPoint, highlight: boolean): void {
    this.cancel();
    if (tool === 'pen') {
      this.running = { tool, points: [point] };
      this.host.showStroke(this.running.points);
    } else {
      this.running = { tool, range: { start: point, end: point }, highlight };
      this.host.showRange(this.running.range, highlight);
    }
  }

  /** Pen: every point is kept, no minimum distance. Range: the point becomes the end. */
  move(point: MapPoint): void {
    const running = this.running;
    if (!running) return;
    if (running.tool === 'pen') {
      running.points.push(point);
      this.host.showStroke(running.points);
    } else {
      running.range = { start: running.range.start, end: point };
      this.host.showRange(running.range, running.highlight);
    }
  }

  /** Ends the drag with its result: a stroke of two or more points, a range with differing corners. */
  finish(): void {
    const running = this.running;
    if (!running) return;
    this.clear(running);
    if (running.tool === 'pen') {
      if (running.points.length >= 2) this.host.createStroke(running.points);
    } else {
      const { start, end } = running.range;
      if (start.x !== end.x || start.y !== end.y) this.host.rangeDelete(start, end);
    }
  }

  cancel(): void {
    const running = this.running;
    if (running) this.clear(running);
  }

  cancelRange(): void {
    if (this.running?.tool === 'range-delete') this.cancel();
  }

  private clear(running: Running): void {
    this.running = null;
    if (running.tool === 'pen') this.host.showStroke(null);
    else this.host.showRange(null, false);
  }
}
