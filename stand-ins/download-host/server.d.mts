export const REVISION_PATH: string;
export const INDEX_PATH: string;
export interface DownloadHost {
  url: string;
  /** "METHOD /path" of every request served, in order. */
  requests: string[];
  scenarioNames: string[];
  close(): Promise<void>;
}
export function startDownloadHost(options: { baseIndex: unknown; port?: number; defaultScenario?: string }): Promise<DownloadHost>;
export function buildScenarios(base: unknown): Record<string, unknown>;
export function routeFor(pathname: string, defaultScenario: string, scenarios: Record<string, unknown>): { scenario: string; doc: string } | null;
